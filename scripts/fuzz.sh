#!/usr/bin/env bash
# Fuzzes one target of tests/native-check/fuzz for as long as asked, or replays inputs through it.
#   scripts/fuzz.sh TARGET [SECONDS] [-- LIBFUZZER-OPTIONS...]   fuzz (default 600 s; 0: until stopped)
#   scripts/fuzz.sh TARGET FILE...                                run the target once on each file
#   scripts/fuzz.sh --list                                        the targets
# The build goes to build/fuzz (OV_FUZZ_BUILD names another folder). The corpus a run grows is kept in
# <build>/work/corpus/TARGET, what it finds in <build>/work/artifacts/TARGET. An input that found a
# fault goes, with the fix, into tests/native-check/fuzz/corpus/TARGET/ as regress-<what>: every run
# replays the corpus first, so the fault stays fixed.
set -eu
cd "$(dirname "$0")/.."
source=tests/native-check/fuzz
build=${OV_FUZZ_BUILD:-build/fuzz}

targets() { sed -n 's/^ov_fuzz_target(\([a-z0-9_]*\) .*/\1/p' "$source/CMakeLists.txt"; }

if [ $# -lt 1 ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  sed -n '2,9s/^# \{0,1\}//p' "$0"
  exit 2
fi
if [ "$1" = "--list" ]; then
  targets
  exit 0
fi
target=$1
shift
if ! targets | grep -qx "$target"; then
  echo "fuzz.sh: no target '$target'; the targets are: $(targets | tr '\n' ' ')" >&2
  exit 2
fi

bash scripts/setup.sh
cxx=$(command -v clang++ || command -v clang++-14)
cmake -S "$source" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" -- --no-print-directory >/dev/null
exe=$build/fuzz_$target
mapfile -t own <"$build/fuzz_$target.args"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Replaying files.
if [ $# -gt 0 ] && [ -f "$1" ]; then
  exec "$exe" "${own[@]}" "$@"
fi

seconds=600
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  seconds=$1
  shift
fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
work=$build/work
mkdir -p "$work/corpus/$target" "$work/artifacts/$target"
log=$work/$target.log
echo "fuzz.sh: fuzz_$target for ${seconds} s (0: until stopped); log in $log" >&2
set +e
"$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${own[@]}" -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/$target/" "$@" "$work/corpus/$target" "$source/corpus/$target" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
echo "fuzz.sh: fuzz_$target made ${runs:-?} runs; exit $rc" >&2
if [ "$rc" -ne 0 ]; then
  echo "fuzz.sh: findings in $work/artifacts/$target/; replay one with: scripts/fuzz.sh $target FILE" >&2
fi
exit "$rc"
