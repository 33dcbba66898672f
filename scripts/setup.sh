#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, when it is missing.
# Idempotent: with everything present it only checks and returns.
set -eu

need=()
command -v cmake >/dev/null                          || need+=(cmake)
dpkg -s build-essential >/dev/null 2>&1                || need+=(build-essential)
command -v python3 >/dev/null                        || need+=(python3)
command -v i686-w64-mingw32-g++-posix >/dev/null     || need+=(g++-mingw-w64-i686)
command -v i686-w64-mingw32-widl >/dev/null          || need+=(mingw-w64-tools)
[ -f /usr/src/googletest/CMakeLists.txt ]            || need+=(googletest)
command -v flock >/dev/null                          || need+=(util-linux)
# The ovrun tests check its JUnit reports with xmllint.
command -v xmllint >/dev/null                        || need+=(libxml2-utils)
# The fuzz targets: clang and its libFuzzer runtime.
command -v clang++ >/dev/null                        || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
if ! command -v wine >/dev/null || ! dpkg -s wine32:i386 >/dev/null 2>&1; then
  need+=(wine wine32:i386)
fi
[ ${#need[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${need[*]}" >&2
case " ${need[*]} " in
  *" wine32:i386 "*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
esac
$sudo apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}" >/dev/null
