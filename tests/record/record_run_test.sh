#!/usr/bin/env bash
# The sample session recorded through scripts/run.sh on this build, in process and with the local server
# (--local): each run ends as the scenario scripted and writes, through ORVANE_RECORD, exactly the
# recording RECORDING (the ovhost process of the client records, wherever the server runs); replayed
# as the scenario the same way, the session runs to its end and no call differs from the recording.
#   record_run_test.sh SOURCE_DIR BUILD_DIR RECORDING
set -u
repo=$1
build=$2
golden=$3
. "$repo/tests/support/run_script_lib.sh" || exit 1

windows_path() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

for mode in in-process --local; do
  rm -f recording.scn
  args=()
  [ "$mode" = --local ] && args=(--local)
  out=$(ORVANE_RECORD=$(windows_path "$work/recording.scn") bash "$repo/scripts/run.sh" "${args[@]}" 2>&1)
  code=$?
  out=$(printf '%s\n' "$out" | tr -d '\r')
  expect "$mode" 0 "end of session: ovhost exit code 0"
  if ! diff -u "$golden" recording.scn; then
    echo "FAIL $mode: the recording differs from $golden"
    failures=$((failures + 1))
  fi
  run "${args[@]}" "$build/samples/clientsample.dll" recording.scn
  expect "$mode replayed" 0 "scenario recording.scn: 13 steps" "IApiClientSink.Release() -> 0" \
    "end of session: ovhost exit code 0"
  if printf '%s\n' "$out" | grep -q "recording.scn:[0-9]*: expected"; then
    echo "FAIL $mode replayed: a call differs from the recording"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] && echo "recorded runs: all cases passed"
exit $((failures > 0))
