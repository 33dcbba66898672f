#!/usr/bin/env bash
# The main job: one whole client session against the test server, shown as its transcript.
#   bash scripts/run.sh [--local] [CLIENT.dll SCENARIO]
# Sets up what is missing (scripts/setup.sh), builds build/mingw-i686 with the preset, registers the
# test server in that build's Wine prefix, runs ovhost.exe with the client module (by default the sample
# client, samples/client) against the test server driven by the scenario file (by default
# samples/client/session.scn), prints the transcript and a last line with ovhost's exit code, and exits
# with that code. Relative paths are taken from the current directory. Scenario files: docs/CLIENTS.md.
# With --local the test server runs as a local server in a process of its own (ovtestsrv.exe, started by
# COM), and every call and notification crosses the process boundary through ovproxy.dll.
#
# For the tests: OV_RUN_BUILD_DIR=DIR uses that build as it is (no setup, no build) and leaves its
# wineserver running, for the caller to stop.
set -u

usage() {
  cat <<'EOF'
usage: bash scripts/run.sh [--local] [CLIENT.dll SCENARIO]
  Runs CLIENT.dll under ovhost against the test server driven by SCENARIO and prints the transcript.
  Without arguments: the sample client with samples/client/session.scn.
  --local: the test server in a process of its own (ovtestsrv.exe), reached through COM's marshalling.
EOF
}

fail() {
  echo "run.sh: $*" >&2
  exit 2
}

# A Linux path as Windows programs under Wine see it (the root is drive Z:).
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# Whether a wineserver serves the prefix (its socket, where wine-run.sh looks for it too).
wineserver_running() {
  local st sdir
  st=$(stat -c '%d %i' "$1" 2>/dev/null) || return 1
  sdir=$(printf 'server-%x-%x' ${st% *} ${st#* })
  ls /tmp/.wine-"$(id -u)"/"$sdir"/socket /tmp/wine-*/"$sdir"/socket >/dev/null 2>&1
}

absolute() {
  case $1 in
    /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$PWD" "$1" ;;
  esac
}

# ---- Arguments ----------------------------------------------------------------------------------------
files=()
local_server=""
while [ $# -gt 0 ]; do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --local) local_server=1 ;;
    --) shift; files+=("$@"); break ;;
    -*) usage >&2; fail "unknown option: $1" ;;
    *) files+=("$1") ;;
  esac
  shift
done

repo=$(cd "$(dirname "$0")/.." && pwd)
client="" scenario="" scenario_name=""
case ${#files[@]} in
  0) ;;
  2)
    client=$(absolute "${files[0]}")
    scenario=$(absolute "${files[1]}")
    scenario_name=${files[1]}
    [ -f "$client" ] || fail "no such client module: ${files[0]}"
    [ -f "$scenario" ] || fail "no such scenario file: ${files[1]}"
    [ -r "$scenario" ] || fail "cannot read the scenario file: ${files[1]}"
    ;;
  *) usage >&2; fail "give both a client module and a scenario file, or neither" ;;
esac

run_build=""
[ -n "${OV_RUN_BUILD_DIR:-}" ] && run_build=$(absolute "$OV_RUN_BUILD_DIR")
cd "$repo" || exit 2

# ---- Set up and build ---------------------------------------------------------------------------------
if [ -n "$run_build" ]; then
  build=$run_build
  [ -f "$build/CMakeCache.txt" ] || fail "not a build directory: $OV_RUN_BUILD_DIR"
else
  build=$repo/build/mingw-i686
  bash scripts/setup.sh || fail "setup failed"
  mkdir -p "$build"
  log=$build/run-build.log
  # Configured once; the build step configures again by itself when a CMakeLists.txt changes.
  if ! { { [ -f "$build/CMakeCache.txt" ] || cmake --preset mingw-i686; } &&
         cmake --build --preset mingw-i686 -j "$(nproc)" --target ovhost ovtestsrv clientsample \
           ${local_server:+ovtestsrv_exe ovproxy} -- --no-print-directory
       } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "the build failed (the whole output is in $log)"
  fi
  # The wineserver that this run starts ends with it; one that was running already (another job on
  # the same build) is left alone.
  if ! wineserver_running "$build/wineprefix"; then
    trap 'scripts/wine-run.sh --stop "$build"' EXIT
  fi
fi

host=$build/host/ovhost.exe
server=$build/testserver/ovtestsrv.dll
local_exe=$build/testserver/ovtestsrv.exe
proxy=$build/proxystub/ovproxy.dll
for f in "$host" "$server" ${local_server:+"$local_exe" "$proxy"}; do
  [ -f "$f" ] || fail "missing from the build: $f"
done
if [ -z "$client" ]; then
  client=$build/samples/clientsample.dll
  scenario=$repo/samples/client/session.scn
  scenario_name=samples/client/session.scn
  [ -f "$client" ] || fail "missing from the build: $client"
fi

# ---- Register the test server -------------------------------------------------------------------------
# Its own DllRegisterServer writes its classes under HKEY_CLASSES_ROOT of the build's prefix.
export OV_BUILD_DIR=$build
unset OVGUID  # ovhost then connects to the default class, which the test server serves
if ! scripts/wine-run.sh regsvr32 /s "$(windows_path "$server")"; then
  fail "the test server could not be registered"
fi
# The local server: its /RegServer writes its class, ovproxy.dll's DllRegisterServer the interfaces'
# proxies; OVGUID names the local server's class, and the server inherits ovhost's environment.
if [ -n "$local_server" ]; then
  scripts/wine-run.sh regsvr32 /s "$(windows_path "$proxy")" || fail "the proxy/stub DLL could not be registered"
  scripts/wine-run.sh "$local_exe" /RegServer || fail "the local test server could not be registered"
  export OVGUID='{C51A1195-4030-44B7-B223-6F0626514BEA}'
fi

# ---- The session --------------------------------------------------------------------------------------
# A run with the local server has a transcript file of its own, so that it can run beside the other.
transcript=$build/session-transcript${local_server:+-local}.txt
rm -f "$transcript"
OVTESTSRV_SCENARIO=$(windows_path "$scenario") \
OVTESTSRV_SCENARIO_NAME=$scenario_name \
OVTESTSRV_LOG=$(windows_path "$transcript") \
  scripts/wine-run.sh "$host" "$(windows_path "$client")"
code=$?

[ -f "$transcript" ] && cat "$transcript"
echo "end of session: ovhost exit code $code"
exit "$code"
