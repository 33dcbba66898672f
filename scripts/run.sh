#!/usr/bin/env bash
# The main job: one whole client session against the test server, shown as its transcript.
#   bash scripts/run.sh [OVRUN OPTIONS] [CLIENT.dll SCENARIO]
# Sets up what is missing (scripts/setup.sh), builds build/mingw-i686 with the preset, and runs
# scripts/ovrun, the SDK's ovrun, on that build in its Wine prefix: without a module and a scenario the
# sample client (samples/client) with samples/client/session.scn. Everything else (the options, the
# checks, the registration, the session, the exit codes) is ovrun's: `bash scripts/run.sh --help`.
#
# For the tests: OV_RUN_BUILD_DIR=DIR uses that build as it is (no setup, no build) and starts the
# prefix's persistent server, which the tests' other programs share, for the caller to stop.
set -u
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

case ${1:-} in
  -h|--help) exec bash "$repo/scripts/ovrun" --help ;;
esac

if [ -n "${OV_RUN_BUILD_DIR:-}" ]; then
  build=$(cd "$OV_RUN_BUILD_DIR" 2>/dev/null && pwd) && [ -f "$build/CMakeCache.txt" ] ||
    { echo "run.sh: not a build directory: $OV_RUN_BUILD_DIR" >&2; exit 2; }
  bash "$repo/scripts/wine-run.sh" --start "$build" || exit 2
else
  build=$repo/build/mingw-i686
  bash "$repo/scripts/setup.sh" || { echo "run.sh: setup failed" >&2; exit 2; }
  mkdir -p "$build"
  log=$build/run-build.log
  # Configured once; the build step configures again by itself when a CMakeLists.txt changes.
  if ! ( cd "$repo" &&
         { [ -f "$build/CMakeCache.txt" ] || cmake --preset mingw-i686; } &&
         cmake --build --preset mingw-i686 -j "$(nproc)" --target ovhost ovtestsrv ovtestsrv_exe ovproxy \
           clientsample -- --no-print-directory ) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "run.sh: the build failed (the whole output is in $log)" >&2
    exit 2
  fi
fi

OVRUN_LAYOUT=$build/ovrun-layout exec bash "$repo/scripts/ovrun" --prefix "$build/wineprefix" "$@"
