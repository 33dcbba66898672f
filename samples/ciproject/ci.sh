#!/bin/sh
# The CI job of this project: configure against the installed SDK, build, and run every test at once.
# Each scenario test leaves its JUnit report in BUILD_DIR/junit/NAME.xml for the CI system.
#   ci.sh SDK_PREFIX [BUILD_DIR]        (JOBS=N: N at once; default the processor count)
set -eu
sdk=$(cd "$1" && pwd)
build=${2:-build}
jobs=${JOBS:-$(nproc)}
cmake -S "$(dirname "$0")" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$sdk/lib/cmake/Orvane/toolchain-mingw-i686.cmake" -DCMAKE_PREFIX_PATH="$sdk"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure
