#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix.
#   wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is <build>/wineprefix, where <build> is the nearest directory above the program that holds
# CMakeCache.txt (OV_BUILD_DIR overrides). It is created on first use (32-bit), and one persistent
# wineserver serves it until `wine-run.sh --stop` or `wineserver -k`.
set -u

find_build_dir() {
  local d
  d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || return 1
  while [ "$d" != "/" ]; do
    [ -f "$d/CMakeCache.txt" ] && { printf '%s\n' "$d"; return 0; }
    d=$(dirname "$d")
  done
  return 1
}

if [ "${1:-}" = "--stop" ]; then
  build=${OV_BUILD_DIR:-${2:-}}
  [ -n "$build" ] || { echo "wine-run.sh --stop BUILD_DIR" >&2; exit 2; }
  WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM [ARGS...]" >&2; exit 2; }
build=${OV_BUILD_DIR:-$(find_build_dir "$1")} || build=$PWD

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the prefix never needs them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY

(
  flock 9
  if [ ! -f "$WINEPREFIX/.ov-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1 9>&-
    wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
    touch "$WINEPREFIX/.ov-ready"
    # The server that made the prefix leaves with it: the start below brings up the services anew.
    wineserver -k </dev/null >/dev/null 2>&1 9>&-
    wineserver -w </dev/null >/dev/null 2>&1 9>&-
  fi
  # One persistent server for the whole run; a second start finds the first and leaves. A fresh
  # server's first process starts Wine's service processes, which would inherit the caller's streams
  # and keep its pipes open: start them here, with no streams of the caller's, and wait for the RPC
  # service that COM needs while the other callers wait on the lock (under load its start on demand
  # can time out, and then every COM call waits).
  st=$(stat -c '%d %i' "$WINEPREFIX")
  sdir=$(printf 'server-%x-%x' ${st% *} ${st#* })
  if ! ls /tmp/.wine-"$(id -u)"/"$sdir"/socket /tmp/wine-*/"$sdir"/socket >/dev/null 2>&1; then
    wineserver -p </dev/null >/dev/null 2>&1 9>&-
    wine net start rpcss </dev/null >/dev/null 2>&1 9>&-
  fi
  # Registrations the build asks for, replayed once per prefix content.
  reg="$build/ov-registry.reg"
  if [ -f "$reg" ] && ! cmp -s "$reg" "$WINEPREFIX/.ov-registry.reg"; then
    wine regedit /S "$(winepath -w "$reg" 2>/dev/null 9>&-)" </dev/null >/dev/null 2>&1 9>&-
    cp "$reg" "$WINEPREFIX/.ov-registry.reg"
  fi
) 9>"$build/.wineprefix.lock"

exec wine "$@"
