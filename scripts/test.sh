#!/usr/bin/env bash
# The test command: set up, build, and run every test under Wine.
set -eu
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/mingw-i686
trap 'scripts/wine-run.sh --stop "$PWD/$build"' EXIT
cmake --preset mingw-i686 >/dev/null
cmake --build --preset mingw-i686 -j "$(nproc)" -- --no-print-directory
ctest --preset mingw-i686 "$@"
