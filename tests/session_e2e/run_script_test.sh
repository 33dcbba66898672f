#!/usr/bin/env bash
# scripts/run.sh on this build as it is (OV_RUN_BUILD_DIR: no setup, no build): the default session, a
# client and a scenario given by paths relative to the caller's directory, and every way it refuses.
#   run_script_test.sh SOURCE_DIR BUILD_DIR
set -u
repo=$1
build=$2
. "$repo/tests/support/run_script_lib.sh" || exit 1

run
expect default 0 \
  "scenario samples/client/session.scn: 22 steps" \
  "IApiClientSink.Notify(75,4,\"Report\\x1Edraft.ovf\\x1E3 pages\\x1E\\x1Eend\",5)" \
  "IApiClientSink.Release() -> 0" \
  "server destroyed" \
  "end of session: ovhost exit code 0"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "end of session: ovhost exit code 0" ] || {
  echo "FAIL default: the end line is not the last"
  failures=$((failures + 1))
}

# A module and a scenario of the user's, by relative paths (one with a blank in its name).
mkdir -p "sub dir"
cp "$build/samples/clientsample.dll" "sub dir/my client.dll"
printf 'initialize 5\nrelease\n' >mine.scn
run "sub dir/my client.dll" mine.scn
expect relative 0 \
  "scenario mine.scn: 2 steps" \
  "  IApiServer.24(\"initialized with code 5\\x0A\") status=-1 -> hr=0x00000000 status=0" \
  "end of session: ovhost exit code 0"

# A malformed scenario: the message with its file and line, no session, ovhost's exit code, and ovrun's
# own code for an invalid scenario.
printf 'initialize 1\ncomand 2\n' >bad.scn
run "sub dir/my client.dll" bad.scn
expect malformed 3 \
  "bad.scn:2: unknown keyword \"comand\" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)" \
  "Can't access server" \
  "end of session: ovhost exit code 1" \
  "ovrun: bad.scn is not a valid scenario (the lines above say why); no session started"
if printf '%s\n' "$out" | grep -q "^IApiClientSink"; then
  echo "FAIL malformed: the session started"
  failures=$((failures + 1))
fi

# run.sh runs ovrun, whose own messages and usage code these are.
run nope.dll mine.scn
expect missing-client 2 "ovrun: no such client module: nope.dll"
run "sub dir/my client.dll" nope.scn
expect missing-scenario 2 "ovrun: no such scenario file: nope.scn"
run --local mine.scn
expect local-one-file 2 "ovrun: give a client module and a scenario file, or neither"
run mine.scn
expect one-file 2 "ovrun: give a client module and a scenario file, or neither"
run -x
expect option 2 "ovrun: unknown option: -x"

[ "$failures" -eq 0 ] && echo "run.sh: all cases passed"
exit $((failures > 0))
