#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix.
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --start BUILD_DIR     makes the prefix ready and starts its server, and runs nothing
#   wine-run.sh --stop BUILD_DIR      stops the prefix's server and every program in it
# The prefix is <build>/wineprefix, where <build> is the nearest directory above the program that holds
# CMakeCache.txt (OV_BUILD_DIR overrides). It is made on first use (scripts/wine-prefix.sh, the routine
# ovrun uses too), and one persistent wineserver serves it until `wine-run.sh --stop` or `wineserver -k`.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" || exit 2

find_build_dir() {
  local d
  d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || return 1
  while [ "$d" != "/" ]; do
    [ -f "$d/CMakeCache.txt" ] && { printf '%s\n' "$d"; return 0; }
    d=$(dirname "$d")
  done
  return 1
}

case ${1:-} in
  --stop|--start)
    build=${OV_BUILD_DIR:-${2:-}}
    [ -n "$build" ] || { echo "wine-run.sh $1 BUILD_DIR" >&2; exit 2; }
    ;;
  "") echo "usage: wine-run.sh PROGRAM [ARGS...]" >&2; exit 2 ;;
  *) build=${OV_BUILD_DIR:-$(find_build_dir "$1")} || build=$PWD ;;
esac
ov_wine_env "$build/wineprefix"
if [ "$1" = --stop ]; then
  wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

# One persistent server for the whole run; a second start finds the first and leaves.
ov_prefix_start "" 1 || { echo "wine-run.sh: the Wine prefix $WINEPREFIX could not be made" >&2; exit 2; }
[ "$1" != --start ] || exit 0

# Registrations the build asks for, replayed once per prefix content.
reg="$build/ov-registry.reg"
if [ -f "$reg" ] && ! cmp -s "$reg" "$WINEPREFIX/.ov-registry.reg"; then
  (
    flock 9
    if ! cmp -s "$reg" "$WINEPREFIX/.ov-registry.reg"; then
      wine regedit /S "$(winepath -w "$reg" 2>/dev/null 9>&-)" </dev/null >/dev/null 2>&1 9>&-
      cp "$reg" "$WINEPREFIX/.ov-registry.reg"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
