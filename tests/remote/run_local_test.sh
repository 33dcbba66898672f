#!/usr/bin/env bash
# scripts/run.sh --local on this build as it is (OV_RUN_BUILD_DIR): the default session with the test
# server in a process of its own, through the proxy/stub DLL, and a client and scenario of the caller's.
#   run_local_test.sh SOURCE_DIR BUILD_DIR
set -u
repo=$1
build=$2
. "$repo/tests/support/run_script_lib.sh" || exit 1

run --local
expect local 0 \
  "scenario samples/client/session.scn: 22 steps" \
  "IApiServer.3 sink=set version=0x6000000 info=set" \
  "client info 2 \"Orvane sample client\"" \
  "client info 11 \"text/plain\"" \
  "  IApiServer.24(\"Sample client: hello, server\\x0A\") status=-1 -> hr=0x00000000 status=0" \
  "  IApiServer.44(5) status=-1 -> hr=0x00000000 status=0 string=\"Hello from the server\"" \
  "  IApiServer.41(2) status=-1 -> hr=0x8001010A status=-1" \
  "IApiClientSink.Notify(75,4,\"Report\\x1Edraft.ovf\\x1E3 pages\\x1E\\x1Eend\",5)" \
  "IApiClientSink.GetResource -> hr=0x00000000 ByteList[43] \"Data the sample client keeps for the server\"" \
  "IApiClientSink.GetResource -> hr=0x80004005 ByteList[0] no items" \
  "IApiClientSink.Release() -> 0" \
  "task memory: 10 handed out, 10 freed, 0 freed twice" \
  "server destroyed" \
  "end of session: ovhost exit code 0"
# The in-process server is made through its DLL's DllGetClassObject; the local one never is.
refuse local "DllGetClassObject {4C77CB3D-07E2-4DC8-BC1B-4CF06794F086}"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "end of session: ovhost exit code 0" ] || {
  echo "FAIL local: the end line is not the last"
  failures=$((failures + 1))
}

# A client and a scenario of the caller's.
cp "$build/samples/clientsample.dll" "client.dll"
printf 'command 2\nrelease\n' >mine.scn
run --local client.dll mine.scn
expect mine 0 \
  "scenario mine.scn: 2 steps" \
  "IApiClientSink.Command(2)" \
  "IApiClientSink.Command -> hr=0x00000000" \
  "IApiClientSink.Release() -> 0" \
  "end of session: ovhost exit code 0"

[ "$failures" -eq 0 ] && echo "run.sh --local: every check passed"
exit "$failures"
