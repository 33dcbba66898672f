#!/usr/bin/env bash
# The example project (samples/ciproject) as docs/CLIENTS.md, "Test your module in CI", has a client
# author use it: this build installed into a fresh prefix, the installed samples copied out, `ci.sh P`,
# then one table of changes to the copy, each followed by a build and a `ctest -j8`: the exit code, the
# tests that failed (exactly those), the lines the output has; and the JUnit reports against their
# schema. Wine runs in a prefix of this test's own.
#   ciproject_test.sh BUILD_DIR WORK_DIR JUNIT_XSD
set -u
build=$(readlink -f -- "$1")
work=$(readlink -f -- "$2")
xsd=$(readlink -f -- "$3")
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
export OVRUN_PREFIX=$work/ovrun-prefix
export WINEDEBUG=-all
unset OVRUN_UPDATE
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL cmake --install"; exit 1; }
cp -r "$prefix/share/orvane/samples" "$work/samples" || exit 1
cd "$work/samples/ciproject" || exit 1

# ---- The table ----------------------------------------------------------------------------------------
# name | file of the project | sed program applied to it | command | exit code | tests that fail | lines
# the output has ...
# Commands: ci (./ci.sh P), ctest (a build, then ctest -j8), update (a build, then OVRUN_UPDATE=1
# ctest -j8), junit (xmllint against the schema, every report in build/junit), show FILE (the file).
# A line ending in * is a line that begins so.
diff_old='-  IApiServer.24("counter: message 1 2 3") status=-1 -> hr=0x00000000 status=0'
diff_new='+  IApiServer.24("counter: a message 1 2 3") status=-1 -> hr=0x00000000 status=0'
cases=$(cat <<EOF
fresh|||ci|0||100% tests passed, 0 tests failed out of 5
fresh-junit|||junit|0||
tests-as-made|||show build/CTestTestfile.cmake|0||add_test([=[counter_session_local]=] "$prefix/bin/ovrun" "--local" "--timeout" "60" "--expect" "golden/counter_session.txt" "--junit" "$PWD/build/junit/counter_session_local.xml" "$PWD/build/counter.dll" "scenarios/counter.scn")|set_tests_properties([=[counter_session_local]=] PROPERTIES  LABELS "scenario" TIMEOUT "120" WORKING_DIRECTORY "$PWD" *|add_test([=[sample_session]=] "$prefix/bin/ovrun" "--expect" "golden/sample_session.txt" *|set_tests_properties([=[sample_session]=] PROPERTIES  LABELS "scenario" TIMEOUT "660" *|add_test([=[counter_text]=] "$prefix/bin/ovwine" "$PWD/build/counter_text_test.exe")
module-change|counter/counter.c|s/"counter: message /"counter: a message /|ctest|8|counter_session counter_session_local|$diff_old|$diff_new|ovrun: the transcript differs from golden/counter_session.txt (first difference at line 25)
failed-junit|||junit|0||
failure-reported|||show build/junit/counter_session_local.xml|0||      <failure message="golden/counter_session.txt:25: expected *
update|||update|0||100% tests passed, 0 tests failed out of 5
golden-written|||show golden/counter_session.txt|0||${diff_new#+}
green-again|||ctest|0||100% tests passed, 0 tests failed out of 5
expectation|scenarios/counter.scn|s/total 22"/total 23"/|ctest|8|counter_session counter_session_local|ovrun: scenarios/counter.scn:8: expected IApiServer.24("counter: command 7, total 23"), got IApiServer.24("counter: command 7, total 22")
update-keeps-expectations|||update|8|counter_session counter_session_local|ovrun: scenarios/counter.scn:8: expected *
expectation-fixed|scenarios/counter.scn|s/total 23"/total 22"/|ctest|0||100% tests passed, 0 tests failed out of 5
unit-change|counter/counter_text.c|s/, total %ld/; total %ld/|ctest|8|counter_text counter_session counter_session_local|case 2: wrote "counter: command 5; total 15" (28), expected "counter: command 5, total 15"|counter_text_test: 2 of 5 cases failed
EOF
)

# Whether the output has the line (or, ending in *, a line that begins so).
has_line() {
  local line
  while IFS= read -r line; do
    case $1 in
      *\*) [[ $line == "${1%\*}"* ]] && return 0 ;;
      *) [ "$line" = "$1" ] && return 0 ;;
    esac
  done <out
  return 1
}

run_command() {
  case $1 in
    ci) ./ci.sh "$prefix" build ;;
    ctest) cmake --build build -j8 && ctest --test-dir build -j8 --output-on-failure ;;
    update) cmake --build build -j8 && OVRUN_UPDATE=1 ctest --test-dir build -j8 --output-on-failure ;;
    junit)
      set -- build/junit/*.xml
      [ "$#" = 4 ] || echo "$# JUnit reports, expected 4"
      xmllint --noout --schema "$xsd" "$@" || return
      [ "$#" = 4 ]
      ;;
    show\ *) cat -- "${1#show }" ;;
  esac
}

while IFS='|' read -r -a row; do
  before=$failures
  name=${row[0]} file=${row[1]} program=${row[2]} command=${row[3]} code=${row[4]}
  if [ -n "$file" ]; then
    cp -- "$file" "$file.before"
    sed -i -e "$program" -- "$file"
    cmp -s -- "$file" "$file.before" && fail "$name: the sed program changed nothing in $file"
    rm -f -- "$file.before"
  fi
  run_command "$command" >out 2>&1
  got=$?
  [ "$got" = "$code" ] || fail "$name: exit code $got, expected $code"
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (.*$/\1/p' out | sort | tr '\n' ' ')
  expected=$(printf '%s\n' ${row[5]} | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$failed" = "$expected" ] || fail "$name: the tests that failed: [$failed], expected [$expected]"
  for line in "${row[@]:6}"; do
    has_line "$line" || fail "$name: no line: $line"
  done
  [ "$failures" = "$before" ] || printf '%s\n' "--- output of $name:" "$(cat out)"
done <<<"$cases"

# The tests ran in this test's prefix, and its wineserver ends by itself (5 s after the last program).
[ -f "$OVRUN_PREFIX/.ov-ready" ] || fail "the tests did not use OVRUN_PREFIX"
. "$prefix/share/orvane/wine-prefix.sh"
ov_wine_env "$OVRUN_PREFIX"
for ((tries = 0; tries < 150; tries++)); do
  ov_wineserver_running || break
  sleep 0.1
done
ov_wineserver_running && fail "the prefix's wineserver still runs 15 s after the last test"

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "ciproject: all cases passed"
