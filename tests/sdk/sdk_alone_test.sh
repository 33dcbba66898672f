#!/usr/bin/env bash
# The SDK built alone, as README.md has it: the mingw-i686-sdk preset configures, builds and installs
# where GoogleTest's sources are not (the full preset refuses there), it builds only what is installed,
# and it installs the same files as the whole build does.
#   sdk_alone_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -u
source_dir=$(readlink -f -- "$1")
build=$(readlink -f -- "$2")
work=$(readlink -m -- "$3")
rm -rf "$work"
mkdir -p "$work"
no_gtest=$work/no-googletest
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
run() {
  "$@" >"$work/out" 2>&1 || { fail "exit code $?: $*"; cat "$work/out"; return 1; }
}
cd "$source_dir" || exit 1

# Without GoogleTest the whole build refuses, and says how to build the SDK alone.
if cmake --preset mingw-i686 -B "$work/full" -DOV_GTEST_SOURCE="$no_gtest" >"$work/out" 2>&1; then
  fail "the mingw-i686 preset configured without GoogleTest"
else
  grep -q "GoogleTest's sources are not in" "$work/out" || fail "no message about GoogleTest: $(cat "$work/out")"
fi

run cmake --preset mingw-i686-sdk -B "$work/sdk" -DOV_GTEST_SOURCE="$no_gtest" &&
  run cmake --build "$work/sdk" -j8 &&
  run cmake --install "$work/sdk" --prefix "$work/P" || { echo "$failures failures"; exit 1; }
run cmake --install "$build" --prefix "$work/whole" || exit 1

# The same files as the whole build installs.
listing() { (cd "$1" && find . -type f | sort); }
diff <(listing "$work/whole") <(listing "$work/P") >"$work/out" ||
  fail "the SDK alone installs other files than the whole build: $(cat "$work/out")"

# Every program, DLL and library it built is installed (an import library of a program or a module is
# the linker's by-product).
installed=$(listing "$work/P" | sed 's|.*/||')
while IFS= read -r file; do
  name=${file##*/}
  case $name in
    *.dll.a) [ "$name" != libovdbms32.dll.a ] && continue ;;
  esac
  grep -qxF -- "$name" <<<"$installed" || fail "built and not installed: $file"
done < <(cd "$work/sdk" && find . -path '*/CMakeFiles' -prune -o -type f \( -name '*.exe' -o -name '*.dll' -o -name '*.a' \) -print)

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "sdk_alone: the SDK configures, builds and installs without GoogleTest"
