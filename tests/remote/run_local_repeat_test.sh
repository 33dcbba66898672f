#!/usr/bin/env bash
# scripts/run.sh --local on this build as it is (OV_RUN_BUILD_DIR), twenty times in a row: the sample
# session's transcript is the same every time, and the same as the in-process run's but for the lines
# that only one of the two writes; the sample's lines from Initialize are in both.
#   run_local_repeat_test.sh SOURCE_DIR BUILD_DIR
set -u
repo=$1
build=$2
. "$repo/tests/support/run_script_lib.sh" || exit 1

runs=20
initialize_lines=(
  "IApiClientSink.Initialize(1)"
  "  IApiServer.24(\"Sample client: hello, server\\x0A\") status=-1 -> hr=0x00000000 status=0"
  "  IApiServer.24(\"initialized with code 1\\x0A\") status=-1 -> hr=0x00000000 status=0"
  "IApiClientSink.Initialize -> hr=0x00000000"
)

# The lines only one of the two modes writes, taken out of a transcript read from standard input:
# - in process, COM asks the DLL for its class object (DllGetClassObject); a local server offers its own;
# - across processes, COM asks the server object once more for each interface it hands across, so the
#   same QueryInterface line comes several times in a row: a run of them counts once;
# - a GetResource that fails leaves the server's list untouched in process, while across processes it
#   arrives as count 0 and no items (COM's rule for the outputs of a failed call).
common_lines() {
  grep -vxF \
    -e "DllGetClassObject {4C77CB3D-07E2-4DC8-BC1B-4CF06794F086}" \
    -e "IApiClientSink.GetResource -> hr=0x80004005 ByteList untouched" \
    -e "IApiClientSink.GetResource -> hr=0x80004005 ByteList[0] no items" |
    awk '!/^QueryInterface / || $0 != previous { print } { previous = $0 }'
}

run
expect in-process 0 "${initialize_lines[@]}" "end of session: ovhost exit code 0"
printf '%s\n' "$out" | common_lines >in_process.txt

for i in $(seq 1 "$runs"); do
  run --local
  expect "local run $i" 0 "${initialize_lines[@]}" "end of session: ovhost exit code 0"
  printf '%s\n' "$out" >"local_$i.txt"
  if [ "$i" -gt 1 ] && ! cmp -s local_1.txt "local_$i.txt"; then
    echo "FAIL local run $i: its transcript differs from the first one's"
    diff local_1.txt "local_$i.txt"
    failures=$((failures + 1))
  fi
done

common_lines <local_1.txt >local.txt
if ! cmp -s in_process.txt local.txt; then
  echo "FAIL: the local runs' transcript differs from the in-process run's beyond the lines of one mode"
  diff in_process.txt local.txt
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "run.sh --local: $runs runs alike, and like the in-process run"
exit $((failures > 0))
