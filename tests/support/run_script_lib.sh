# Helpers for the tests of scripts/run.sh, sourced after `repo` (the source directory) and `build` (the
# build directory) are set. run.sh then uses that build as it is (OV_RUN_BUILD_DIR), and the test goes on
# in a temporary directory of its own, removed when it ends.
#   run ARGS...: runs scripts/run.sh ARGS; its exit code goes to `code`, its output to `out`.
#   expect NAME CODE TEXT...: the last run exited with CODE and its output holds every TEXT as a line.
#   refuse NAME TEXT: the last run's output has no line TEXT.
# Each failed check prints a FAIL line and adds one to `failures`.
export OV_RUN_BUILD_DIR=$build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
out="" code=0
run() {
  out=$(bash "$repo/scripts/run.sh" "$@" 2>&1)
  code=$?
  out=$(printf '%s\n' "$out" | tr -d '\r')  # ovhost's standard error ends its lines with CR LF
}
expect() {
  local name=$1 want=$2 text before=$failures
  shift 2
  if [ "$code" != "$want" ]; then
    echo "FAIL $name: exit code $code, expected $want"
    failures=$((failures + 1))
  fi
  for text in "$@"; do
    if ! printf '%s\n' "$out" | grep -qxF -- "$text"; then
      echo "FAIL $name: no line: $text"
      failures=$((failures + 1))
    fi
  done
  [ "$failures" -eq "$before" ] || printf '%s\n' "--- output of $name:" "$out"
}
refuse() {
  if printf '%s\n' "$out" | grep -qxF -- "$2"; then
    echo "FAIL $1: a line: $2"
    failures=$((failures + 1))
  fi
}
