#!/usr/bin/env bash
# docs/CLIENTS.md followed word for word from a fresh install: hello.c, its CMakeLists.txt and hello.scn
# as the installed guide gives them (steps 1 to 3), built with the commands of step 2, run with step 4's
# ovrun, whose transcript must be section 5's; then section 15's scenario tests added to the project,
# their golden files written by OVRUN_UPDATE=1 ctest (no golden folder yet), and ctest -j8 green.
#   guide_test.sh BUILD_DIR WORK_DIR
set -u
build=$(readlink -f -- "$1")
work=$(readlink -m -- "$2")
rm -rf "$work"
mkdir -p "$work/hello"
P=$work/P
export OVRUN_PREFIX=$work/ovrun-prefix
unset OVRUN_UPDATE ORVANE_SECRETS WINEDEBUG
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
cmake --install "$build" --prefix "$P" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
guide=$P/share/doc/orvane/CLIENTS.md
cd "$work/hello" || exit 1

# block FILE AFTER FENCE: the first code block that opens with the line FENCE after the line AFTER.
block() {
  awk -v after="$2" -v fence="$3" '$0 == after { f = 1; next } f && !g && $0 == fence { g = 1; next }
    g && $0 == "```" { exit } g' "$guide" >"$1"
  [ -s "$1" ] || fail "no block after \"$2\" in CLIENTS.md"
}
block hello.c '`hello.c`, a complete module:' '```c'
block CMakeLists.txt '`CMakeLists.txt` beside `hello.c`:' '```cmake'
block hello.scn '## 3. Write a scenario' '```'
block transcript.expected '## 5. Read the transcript' '```'
block tests.cmake '## 15. Test your module in CI' '```cmake'

run() { "$@" >out 2>&1 || { fail "exit code $?: $*: $(cat out)"; return 1; }; }
run cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE="$P/lib/cmake/Orvane/toolchain-mingw-i686.cmake" \
  -DCMAKE_PREFIX_PATH="$P" -DCMAKE_BUILD_TYPE=Release &&
  run cmake --build build &&
  run "$P/bin/ovrun" build/hello.dll hello.scn &&
  { diff transcript.expected out >diff.out || fail "the transcript is not section 5's: $(cat diff.out)"; }

cat tests.cmake >>CMakeLists.txt
run cmake --build build &&
  run env OVRUN_UPDATE=1 ctest --test-dir build &&
  run ctest --test-dir build -j8 --output-on-failure &&
  { grep -qx '100% tests passed, 0 tests failed out of 2' out || fail "not two tests passed: $(cat out)"; }
[ -s golden/hello.txt ] || fail "no golden file golden/hello.txt"

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "guide: hello from CLIENTS.md built, run and tested as it says"
