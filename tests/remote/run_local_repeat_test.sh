#!/usr/bin/env bash
# scripts/run.sh --local on this build as it is (OV_RUN_BUILD_DIR), twenty times in a row: the sample
# session's transcript is the same every time, and the same as the in-process run's once normalised as
# golden files are compared (ovrun --normalise); the sample's lines from Initialize are in both.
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

# The transcript as a golden file compares it (ovrun --normalise), without the lines that only one of the
# two modes writes, from standard input: that the in-process and the local runs are the same session is
# what lets one golden file serve both.
common_lines() {
  OVRUN_LAYOUT=$build/ovrun-layout bash "$repo/scripts/ovrun" --normalise --prefix "$build/wineprefix"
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
