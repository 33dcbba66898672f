#!/usr/bin/env bash
# The sample session recorded through scripts/run.sh on this build, in process and with the local server
# (--local): each run ends as the scenario scripted and writes, through ORVANE_RECORD, exactly the
# recording RECORDING (the ovhost process of the client records, wherever the server runs); replayed
# as the scenario, in process and with the local server, the session runs to its end and no call differs
# from the recording; replayed as it was recorded, its transcript is the original's but for the
# scenario's own lines. A copy changed in one call fails the run with exit code 8 and the first
# divergence, FILE:LINE: expected X, got Y, with both in the transcript and no further step; with
# --keep-going a copy changed in two calls has both reported and runs to its end, the first as the
# verdict. Secrets in a file beside the recording are written as placeholders, and filled in again from
# that file beside the scenario when ovrun replays it.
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
  original=$out
  if ! diff -u "$golden" recording.scn; then
    echo "FAIL $mode: the recording differs from $golden"
    failures=$((failures + 1))
  fi
  # Replayed in process and with the local server: a recording made across processes replays in process.
  for replay in in-process --local; do
    replay_args=()
    [ "$replay" = --local ] && replay_args=(--local)
    run "${replay_args[@]}" "$build/samples/clientsample.dll" recording.scn
    expect "$mode replayed $replay" 0 "scenario recording.scn: 13 steps" "IApiClientSink.Release() -> 0" \
      "end of session: ovhost exit code 0"
    if printf '%s\n' "$out" | grep -q "recording.scn:[0-9]*: expected"; then
      echo "FAIL $mode replayed $replay: a call differs from the recording"
      failures=$((failures + 1))
    fi
    # The session is the one recorded: the transcript but for the scenario's own lines.
    if [ "$replay" = "$mode" ] && ! diff -u <(printf '%s\n' "$original" | grep -v -e '^answer ' -e '^scenario ') \
        <(printf '%s\n' "$out" | grep -v -e '^answer ' -e '^scenario '); then
      echo "FAIL $mode replayed $replay: the session differs from the one recorded"
      failures=$((failures + 1))
    fi
  done
done

# The line of the recording that is LINE exactly.
line_of() { grep -nxF -- "$1" "$golden" | head -n 1 | cut -d: -f1; }
text44='expect IApiServer.44(5) hr=S_OK status=0 out1="Hello from the server"'
text9='expect IApiServer.9(1,2) hr=S_OK status=0 value=1234'
at44=$(line_of "$text44") at9=$(line_of "$text9")
report44="changed.scn:$at44: expected IApiServer.44(6), got IApiServer.44(5)"
report9="changed.scn:$at9: expected IApiServer.9(1,3), got IApiServer.9(1,2)"
sed "${at44}s/IApiServer\.44(5)/IApiServer.44(6)/" "$golden" >changed.scn
run "$build/samples/clientsample.dll" changed.scn
# The call that differs gets the slot's standing answer (a recording has no answer lines: the first).
call44='  IApiServer.44(5) status=-1 -> hr=0x00000000 status=0 string unwritten'
expect "one call changed" 8 "  $report44" "$call44" "IApiClientSink.Release() -> 0" "ovrun: $report44"
refuse "one call changed" "IApiClientSink.Command(3)"

sed -e "${at44}s/IApiServer\.44(5)/IApiServer.44(6)/" -e "${at9}s/IApiServer\.9(1,2)/IApiServer.9(1,3)/" "$golden" >changed.scn
run --keep-going "$build/samples/clientsample.dll" changed.scn
# Each call that differs is answered from the expectation it was reported against.
expect "two calls changed, --keep-going" 8 "  $report9" "  $report44" \
  '  IApiServer.9(1,2) status=-1 -> hr=0x00000000 status=0 value=1234' \
  '  IApiServer.44(5) status=-1 -> hr=0x00000000 status=0 string="Hello from the server"' "IApiClientSink.Command(3)" \
  "IApiClientSink.Release() -> 0" "end of session: ovhost exit code 0" "ovrun: $report9"
refuse "two calls changed, --keep-going" "ovrun: $report44"
run "$build/samples/clientsample.dll" changed.scn
expect "two calls changed" 8 "  $report9" "ovrun: $report9"
refuse "two calls changed" "  $report44"

# Secrets from the file beside the recording: only their placeholders are written, and ovrun's replay
# fills them in from the same file, beside the scenario; no call differs.
printf 'GREETING=Hello from the server\nDOC=draft.ovf\n' >secret.scn.secrets
out=$(ORVANE_RECORD=$(windows_path "$work/secret.scn") bash "$repo/scripts/run.sh" 2>&1)
code=$?
out=$(printf '%s\n' "$out" | tr -d '\r')
expect "recorded with secrets" 0 "end of session: ovhost exit code 0"
if grep -q -e "Hello from the server" -e "draft.ovf" secret.scn || ! grep -qF '${GREETING}' secret.scn ||
  ! grep -qF '${DOC}' secret.scn; then
  echo "FAIL recorded with secrets: a secret in the clear, or a placeholder missing"
  failures=$((failures + 1))
fi
run "$build/samples/clientsample.dll" secret.scn
expect "replayed with secrets" 0 "scenario secret.scn: 13 steps" "end of session: ovhost exit code 0"
if printf '%s\n' "$out" | grep -q "secret.scn:[0-9]*: "; then
  echo "FAIL replayed with secrets: a call differs, or a placeholder has no value"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "recorded runs: all cases passed"
exit $((failures > 0))
