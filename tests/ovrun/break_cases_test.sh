#!/usr/bin/env bash
# The ways a run breaks, as client authors break them, each driving the real scripts/ovrun on this
# build (OVRUN_LAYOUT) in a Wine prefix of this test's own: the exit code, the lines that say what
# happened, and that nothing of the run is left (no process of it right after ovrun has ended, no
# temporary file); at the end, that no Wine process of the prefix runs 10 s later and no class that a
# run registered is left in its registry.
#   break_cases_test.sh SOURCE_DIR BUILD_DIR MODULE_DIR
set -u
repo=$1
build=$2
modules=$3
ovrun=$repo/scripts/ovrun
export OVRUN_LAYOUT=$build/ovrun-layout
export OVRUN_PREFIX=$modules/ovrun-prefix
export WINEDEBUG=-all
# The golden files of these cases are the test's own: none is rewritten by a caller's OVRUN_UPDATE.
unset OVRUN_UPDATE ORVANE_SECRETS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# ovrun's temporary files go here, so that a case can see that none is left.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# ---- Modules and scenarios ----------------------------------------------------------------------------
client=$modules/break_client.dll
printf 'initialize 1\ncommand 1\nrelease\n' >pass.scn
for c in 2 3 4 5 6 7 8 9 10 11; do
  printf 'initialize 1\ncommand 1\ncommand %s\ncommand 1\nrelease\n' $c >command$c.scn
done
printf '\xef\xbb\xbfinitialize 1\nrelease\n' >bom.scn
printf 'initialize 1\ncomand 2\n' >mistake.scn
printf 'initialize 1\ncommand 9\ncommand 2\nrelease\n' >mismatch-crash.scn
printf 'initialize 1\nresource 0\nrelease\n' >resource0.scn
cp pass.scn secret.scn
cp command10.scn plain10.scn
printf '# the secrets of secret.scn\r\n\r\nWORD=command 1\r\n' >secret.scn.secrets
printf 'NAME=value\n' >my.secrets
cp my.secrets env.secrets
cp my.secrets command10.scn.secrets
mkdir -p dir-é
cp my.secrets dir-é/my.secrets
# Windows paths as the transcript quotes them.
quoted_windows_path() { printf 'Z:%s' "$1" | sed 's|/|\\\\|g'; }
# The module in two other folders, one with a blank and a letter beyond ASCII in its name.
mkdir -p "folder" "another folder é"
cp "$client" folder/break_client.dll
cp "$client" "another folder é/break_client.dll"
# A DLL that needs_dependency.dll imports, where the loader finds it (WINEPATH), but no DLL at all.
mkdir -p not-a-dll
echo "not a DLL" >not-a-dll/break_dependency.dll
not_a_dll_path=$(printf 'Z:%s' "$work/not-a-dll" | tr / '\\')

# ---- Golden files -------------------------------------------------------------------------------------
# A transcript of break_client.dll as --expect compares it: the registration, LINES, the end.
golden() {
  printf '%s\n' "CreateInstance {6DE3D972-6583-46EB-B092-38BAC214B24F}" "server created" \
    "scenario <scenario>: 3 steps" "QueryInterface IApiServer" "QueryInterface IApiServer2" \
    "QueryInterface IApiServer3" "QueryInterface IApiServerExt1" "QueryInterface IApiServerExt2" \
    "QueryInterface IApiServerExt3" "IApiServer.3 sink=set version=0x6000000 info=set" \
    "IApiClientSink.Initialize(1)" "IApiClientSink.Initialize -> hr=0x00000000" "$@" \
    "IApiClientSink.Release() -> 0" "task memory: 0 handed out, 0 freed, 0 freed twice" "server destroyed"
}
command1() {
  printf '%s\n' "IApiClientSink.Command(1)" \
    "  IApiServer.24(\"break: $1\") status=-1 -> hr=0x00000000 status=0" "IApiClientSink.Command -> hr=0x00000000"
}
mapfile -t lines < <(command1 "command 1")
golden "${lines[@]}" >pass.golden
mapfile -t lines < <(command1 "command 2")
golden "${lines[@]}" >changed.golden
cp changed.golden env.golden
cp changed.golden kept.golden
mapfile -t lines < <(command1 '${WORD}')
golden "${lines[@]}" >secret.golden
# The module's own file name: its path, whichever folder it is in, as <module> (8 bytes and the NUL).
golden "IApiClientSink.GetResource(0,null)" \
  'IApiClientSink.GetResource -> hr=0x00000000 ByteList[9] "<module>\x00"' >resource0.golden
# An earlier run's report, which a run that is killed must not leave in place.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<testsuites tests="1" failures="0" errors="0">' \
  '<testsuite name="ovrun" tests="1"><testcase classname="break_client" name="command3.scn (--local)"/></testsuite>' \
  '</testsuites>' >killed.xml
# Read with CR LF line ends too.
sed 's/$/\r/' pass.golden >crlf.golden
for name in nul.scn aux.scn com1.scn CON.txt lpt9; do cp pass.scn "$name"; done
echo "not a module" >text.dll
cp /bin/true linux.so
# A copy of the client whose header says x86-64.
cp "$client" x64.dll
pe=$(od -An -tu4 -j 60 -N 4 x64.dll | tr -d ' ')
printf '\x64\x86' | dd of=x64.dll bs=1 seek=$((pe + 4)) conv=notrunc status=none

# The processes of the case running now: those that inherited its mark, but Wine's own server and
# services, which a run starts when the prefix has none and which end by themselves 5 s after the
# prefix's last program (the end of the test checks that).
case_processes() {
  local file pid comm
  for file in $(grep -lzx -- "BREAK_CASE=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    read -r comm 2>/dev/null <"/proc/$pid/comm" || continue
    case $comm in
      wineserver*|services.exe|rpcss.exe|plugplay.exe|winedevice.exe|explorer.exe|svchost.exe) ;;
      *) echo "$pid" ;;
    esac
  done
}
# The case's process whose command line holds the program NAME and, after it, WORD, once it is there
# (30 s at most).
case_process() {
  local pid command tries
  for ((tries = 0; tries < 300; tries++)); do
    for pid in $(case_processes); do
      command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")
      [[ $command == *"$1 "*"$2"* ]] && { echo "$pid"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Waits until ovrun's output has the line TEXT (60 s at most).
wait_for_line() {
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    grep -qxF -- "$1" out 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# Waits until nothing of the case is left (SECONDS at most); false when something is.
nothing_left() {
  local tries
  for ((tries = 0; ; tries++)); do
    [ -z "$(case_processes)" ] && [ -z "$(ls -A "$TMPDIR")" ] && return 0
    [ "$tries" -lt $((10 * $1)) ] || return 1
    sleep 0.1
  done
}

# ---- The table ----------------------------------------------------------------------------------------
# name | ovrun's options | module | scenario | action | exit code | lines the output has ...
# A line ending in * is a line that begins so, one between two * a line that holds the text; a line
# that begins with ! is one that the output does not have. Actions, each once the loop of command 3 has
# begun (the transcript shows IApiClientSink.Command(3)) or, for stop-server, once the local server runs:
#   INT, TERM, HUP: that signal to ovrun; kill-ovhost, kill-ovrun: SIGKILL to that process;
#   stop-server: SIGSTOP to the local server; kill-registering: BREAK_KILL_SERVER=1 (break_client.cpp);
#   env:NAME=VALUE ... -NAME ...: ovrun's environment with those variables set and unset.
# With -q ovrun's standard output is empty and, when the run passes, its standard error the summary
# line alone; with --tap every line of its standard output is a line of TAP.
cases=$(cat <<EOF
passes|||pass.scn||0|IApiClientSink.Command(1)|  IApiServer.24("break: command 1") status=-1 -> hr=0x00000000 status=0|IApiClientSink.Release() -> 0|end of session: ovhost exit code 0
passes-local|--local||pass.scn||0|IApiClientSink.Release() -> 0|end of session: ovhost exit code 0
byte-order-mark|||bom.scn||0|scenario bom.scn: 2 steps|end of session: ovhost exit code 0
crash|||command2.scn||5|ovrun: client crashed in IApiClientSink.Command(2)*
crash-local|--local||command2.scn||5|IApiClientSink.Command -> hr=0x800703E6|ovrun: client crashed in IApiClientSink.Command(2)*
abort|||command4.scn||5|abnormal program termination|ovrun: client crashed in IApiClientSink.Command(4)*
assert|||command5.scn||5|Assertion failed: command == 0, file *|ovrun: client crashed in IApiClientSink.Command(5)*
exit|--local||command7.scn||5|end of session: ovhost exit code 7|ovrun: client crashed in IApiClientSink.Command(7)*
failure|||command6.scn||6|ovrun: the client raised a failure in IApiClientSink.Command(6) (the runtime's failure exception ended ovhost)
failure-local|--local||command6.scn||6|ovrun: the client raised a failure in IApiClientSink.Command(6) (0x80070001: the runtime's failure exception)
timeout|--timeout 5||command3.scn||124|  IApiServer.24("break: command 3") status=-1 -> hr=0x00000000 status=0|ovrun: timeout after 5 s in IApiClientSink.Command(3)
timeout-local|--local --timeout=5||command3.scn||124|ovrun: timeout after 5 s in IApiClientSink.Command(3)
sigint|||command3.scn|INT|130|IApiClientSink.Command(3)|ovrun: interrupted by SIGINT in IApiClientSink.Command(3)
sigterm-local|--local||command3.scn|TERM|143|IApiClientSink.Command(3)|ovrun: interrupted by SIGTERM in IApiClientSink.Command(3)
sighup|||command3.scn|HUP|129|ovrun: interrupted by SIGHUP in IApiClientSink.Command(3)
ovhost-killed-local|--local||command3.scn|kill-ovhost|1|ovrun: the session ended after step 2 of 5: ovhost was killed (SIGKILL) in IApiClientSink.Command(3)
ovrun-killed-local|--local --junit killed.xml||command3.scn|kill-ovrun|137|IApiClientSink.Command(3)
server-stopped|--local --timeout 5||pass.scn|stop-server|124|ovrun: timeout after 5 s *
server-lost-in-registration|--local||pass.scn|kill-registering|7|ovrun: the session ended before step 1 of 3: the server was lost during registration
scenario-mistake|||mistake.scn||3|mistake.scn:2: unknown keyword "comand" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)|ovrun: mistake.scn is not a valid scenario (the lines above say why); no session started
device-nul|||nul.scn||3|ovrun: nul.scn is a Windows device name *
device-aux|--local||aux.scn||3|ovrun: aux.scn is a Windows device name *
device-com1|||com1.scn||3|ovrun: com1.scn is a Windows device name *
device-con|||CON.txt||3|ovrun: CON.txt is a Windows device name *
device-lpt9|||lpt9||3|ovrun: lpt9 is a Windows device name *
text-file||text.dll|pass.scn||4|ovrun: text.dll is not a Windows DLL (it has no PE header)
linux-library||linux.so|pass.scn||4|ovrun: linux.so is a Linux (ELF) library, not a Windows DLL: *
x86-64||x64.dll|pass.scn||4|ovrun: x64.dll is a module for another processor (machine 0x8664: x86-64), not for 32-bit x86 (i386)
no-entry-point||$modules/break_dependency.dll|pass.scn||4|ovrun: $modules/break_dependency.dll does not export _Q_ApiClientInit@16: *
missing-dependency||$modules/needs_dependency.dll|pass.scn||4|ovrun: $modules/needs_dependency.dll needs break_dependency.dll, which ovhost will not find: *
program||$build/host/ovhost.exe|pass.scn||4|ovrun: $build/host/ovhost.exe is a program, not a DLL
no-module||nothing.dll|pass.scn||2|ovrun: no such client module: nothing.dll
no-scenario|||nothing.scn||2|ovrun: no such scenario file: nothing.scn
bad-timeout|--timeout soon||pass.scn||2|ovrun: --timeout takes a number of seconds, not "soon"
check-heap|--check-heap||command8.scn||0|  IApiServer.24("heap check: *|end of session: ovhost exit code 0
check-heap-pages-local|--local --check-heap=pages||command8.scn||0|  IApiServer.24("heap check: *|end of session: ovhost exit code 0
bad-check-heap|--check-heap=always||pass.scn||2|ovrun: --check-heap takes 1, pages, 1,stop or pages,stop, not "always"
golden|--expect pass.golden||pass.scn||0|IApiClientSink.Release() -> 0|end of session: ovhost exit code 0
golden-local|--local --expect pass.golden||pass.scn||0|end of session: ovhost exit code 0
golden-crlf|--local --expect crlf.golden||pass.scn||0|end of session: ovhost exit code 0
golden-module-path|--expect=resource0.golden|folder/break_client.dll|resource0.scn||0|IApiClientSink.GetResource -> hr=0x00000000 ByteList[*
golden-module-path-local|--local --expect resource0.golden|$work/another folder é/break_client.dll|resource0.scn||0|end of session: ovhost exit code 0
golden-differs|--expect changed.golden||pass.scn||8|--- changed.golden|+++ transcript|@@ -11,7 +11,7 @@|-  IApiServer.24("break: command 2") status=-1 -> hr=0x00000000 status=0|+  IApiServer.24("break: command 1") status=-1 -> hr=0x00000000 status=0|ovrun: the transcript differs from changed.golden (first difference at line 14)
golden-differs-local|--local --expect changed.golden||pass.scn||8|ovrun: the transcript differs from changed.golden (first difference at line 14)
golden-crash|--expect pass.golden||command2.scn||5|ovrun: client crashed in IApiClientSink.Command(2)*|-scenario <scenario>: 3 steps|+scenario <scenario>: 5 steps|ovrun: the transcript differs from pass.golden (first difference at line 3)
golden-secret|--expect secret.golden --junit secret.xml||secret.scn||0|  IApiServer.24("break: \${WORD}") status=-1 -> hr=0x00000000 status=0|!*command 1*
golden-update|--update --expect new.golden||pass.scn||0|ovrun: wrote new.golden
golden-updated|--local --expect new.golden||pass.scn||0|!ovrun: wrote new.golden
golden-update-env|--expect env.golden||pass.scn|env:OVRUN_UPDATE=1|0|ovrun: wrote env.golden
golden-update-new-folder|--expect goldens/new/pass.golden||pass.scn|env:OVRUN_UPDATE=1|0|ovrun: wrote goldens/new/pass.golden
golden-update-failed|--update --expect kept.golden||command2.scn||5|!ovrun: wrote kept.golden
update-env-no-expect|||pass.scn|env:OVRUN_UPDATE=1|0|end of session: ovhost exit code 0
update-no-expect|--update||pass.scn||2|ovrun: --update needs --expect GOLDEN
no-golden|--expect missing.golden||pass.scn||2|ovrun: no such golden file: missing.golden (--update writes it)
junit-pass|--junit pass.xml||pass.scn||0|end of session: ovhost exit code 0
junit-new-folder|--junit reports/new/pass.xml||pass.scn||0|!*cannot write the JUnit report*
junit-differs|--junit differs.xml --expect changed.golden||pass.scn||8
junit-crash|--local --junit crash.xml||command2.scn||5
junit-refused|--junit refused.xml|text.dll|pass.scn||4
junit-bytes|--junit bytes.xml --secrets dir-é/my.secrets||command10.scn||0
tap-pass|--tap||pass.scn||0|TAP version 13|1..1|# IApiClientSink.Command(1)|# end of session: ovhost exit code 0|ok 1 - $client pass.scn
tap-fail|--tap --local||command6.scn||6|not ok 1 - $client command6.scn|  ---|  message: "the client raised a failure in IApiClientSink.Command(6) (0x80070001: the runtime's failure exception)"|  exit: 6|  ...
tap-differs|--tap -q --expect changed.golden||pass.scn||8|TAP version 13|not ok 1 - $client pass.scn|  message: "changed.golden:14: expected \"  IApiServer.24(\"break: command 2\") status=-1 -> hr=0x00000000 status=0\", got \"  IApiServer.24(\"break: command 1\") status=-1 -> hr=0x00000000 status=0\""|  exit: 8
quiet-pass|-q --expect pass.golden||pass.scn||0|ovrun: PASS $client pass.scn
quiet-pass-local|--quiet --local||pass.scn||0|ovrun: PASS $client pass.scn
quiet-differs|-q --expect changed.golden||pass.scn||8|-  IApiServer.24("break: command 2") status=-1 -> hr=0x00000000 status=0|ovrun: the transcript differs from changed.golden (first difference at line 14)|ovrun: FAIL (exit 8) $client pass.scn: changed.golden:14: expected "  IApiServer.24("break: command 2") status=-1 -> hr=0x00000000 status=0", got "  IApiServer.24("break: command 1") status=-1 -> hr=0x00000000 status=0"
quiet-crash|-q||command2.scn||5|ovhost: fault: access violation at break_client.dll+*|ovrun: client crashed in IApiClientSink.Command(2)*|ovrun: FAIL (exit 5) $client command2.scn: client crashed in IApiClientSink.Command(2)*
mismatch|||command9.scn||8|IApiClientSink.Command -> hr=0x00000000|ovrun: command9.scn:3: expected IApiServer.44(5), got IApiServer.24("break: command 9")|!ovrun: command9.scn:3: expected IApiServer.44(5), got the end of IApiClientSink.Command(9)
mismatch-local|--local||command9.scn||8|ovrun: command9.scn:3: expected IApiServer.44(5), got IApiServer.24("break: command 9")
mismatch-crash|||mismatch-crash.scn||5|ovrun: client crashed in IApiClientSink.Command(2)*
gone-then-call|||command11.scn||5|ovrun: client crashed in IApiClientSink.Command(11)*
keep-going|--keep-going --secrets my.secrets||command10.scn||0|  IApiServer.24("break: OVTESTSRV_SECRETS=$(quoted_windows_path "$work/my.secrets")") status=-1 -> hr=0x00000000 status=0|  IApiServer.24("break: OVTESTSRV_DIVERGENCE=all") status=-1 -> hr=0x00000000 status=0
secrets-beside|--local||command10.scn||0|  IApiServer.24("break: OVTESTSRV_SECRETS=$(quoted_windows_path "$work/command10.scn.secrets")") status=-1 -> hr=0x00000000 status=0|  IApiServer.24("break: OVTESTSRV_DIVERGENCE unset") status=-1 -> hr=0x00000000 status=0
secrets-env|||command10.scn|env:ORVANE_SECRETS=env.secrets|0|  IApiServer.24("break: OVTESTSRV_SECRETS=$(quoted_windows_path "$work/env.secrets")") status=-1 -> hr=0x00000000 status=0
secrets-none|||plain10.scn|env:OVTESTSRV_SECRETS=x OVTESTSRV_DIVERGENCE=all|0|  IApiServer.24("break: OVTESTSRV_SECRETS unset") status=-1 -> hr=0x00000000 status=0|  IApiServer.24("break: OVTESTSRV_DIVERGENCE unset") status=-1 -> hr=0x00000000 status=0
secrets-missing|--secrets none.secrets||pass.scn||2|ovrun: no such secrets file: none.secrets
secrets-env-missing|||pass.scn|env:ORVANE_SECRETS=none.secrets|2|ovrun: no such secrets file: none.secrets
verbose|-v|$modules/needs_dependency.dll|pass.scn|env:-WINEDEBUG WINEPATH=$not_a_dll_path|4|*:err:module:import_dll Loading library break_dependency.dll *|ovrun: ovhost could not load $modules/needs_dependency.dll as a client module*
not-verbose||$modules/needs_dependency.dll|pass.scn|env:-WINEDEBUG WINEPATH=$not_a_dll_path|4|!*:err:module:*|ovrun: ovhost could not load $modules/needs_dependency.dll as a client module*
verbose-pass|--verbose||pass.scn|env:-WINEDEBUG|0|end of session: ovhost exit code 0
EOF
)

# Whether the output has the line (or, ending in *, a line that begins so; between two *, a line that
# holds the text).
has_line() {
  local line text=${1%\*}
  while IFS= read -r line; do
    case $1 in
      \**\*) [[ $line == *"${text#\*}"* ]] && return 0 ;;
      *\*) [[ $line == "$text"* ]] && return 0 ;;
      *) [ "$line" = "$1" ] && return 0 ;;
    esac
  done <out.all
  return 1
}
# Whether every line of the file is a line of TAP: the version, the plan, a result, a comment, or the
# YAML block of a failure.
is_tap() {
  grep -qvx -e 'TAP version 13' -e '1\.\.1' -e 'ok 1 - .*' -e 'not ok 1 - .*' -e '# .*' -e '#' \
    -e '  ---' -e '  message: ".*"' -e '  exit: [0-9]*' -e '  \.\.\.' -- "$1" && return 1
  [ "$(head -n 2 "$1")" = $'TAP version 13\n1..1' ]
}

while IFS='|' read -r -a row; do
  before=$failures
  name=${row[0]} options=${row[1]} module=${row[2]:-$client} scenario=${row[3]}
  action=${row[4]} code=${row[5]}
  mark=$name.$$
  unset_vars=() extra=()
  [ "$action" = kill-registering ] && extra=(BREAK_KILL_SERVER=1)
  if [[ $action == env:* ]]; then
    for item in ${action#env:}; do
      case $item in
        -*) unset_vars+=(-u "${item#-}") ;;
        *) extra+=("$item") ;;
      esac
    done
  fi
  # shellcheck disable=SC2086
  env --default-signal "${unset_vars[@]}" BREAK_CASE="$mark" "${extra[@]}" "$ovrun" $options "$module" "$scenario" \
    >out 2>err &
  pid=$!
  case $action in
    INT|TERM|HUP|kill-ovhost|kill-ovrun)
      wait_for_line "IApiClientSink.Command(3)" || fail "$name: the loop never began"
      case $action in
        kill-ovhost) kill -KILL "$(case_process ovhost.exe .dll)" ;;
        kill-ovrun) kill -KILL "$pid" ;;
        *) kill -"$action" "$pid" ;;
      esac
      ;;
    stop-server)
      server=$(case_process ovtestsrv.exe -Embedding) && kill -STOP "$server" || fail "$name: no local server"
      ;;
  esac
  wait "$pid"
  got=$?
  # ovhost's standard error reaches ovrun's with LF line ends.
  grep -q $'\r' err && fail "$name: a CR in ovrun's standard error"
  cat out err >out.all
  [ "$got" = "$code" ] || fail "$name: exit code $got, expected $code"
  for line in "${row[@]:6}"; do
    case $line in
      !*) has_line "${line#!}" && fail "$name: a line: ${line#!}" ;;
      *) has_line "$line" || fail "$name: no line: $line" ;;
    esac
  done
  case " $options " in
    *" --tap "*) is_tap out || fail "$name: a line that is not TAP on standard output" ;;
  esac
  case " $options " in
    *" -q "*|*" --quiet "*)
      grep -q '^#' out && fail "$name: -q, and the transcript on standard output"
      [[ " $options " == *" --tap "* ]] || [ ! -s out ] || fail "$name: -q, and standard output"
      [ "$got" != 0 ] || [ "$(wc -l <err)" = 1 ] || fail "$name: -q, and more than the summary on a pass"
      ;;
  esac
  # After SIGKILL ovrun's guard ends what was left; otherwise nothing is left when ovrun ends.
  if [ "$action" = kill-ovrun ]; then
    nothing_left 10 || fail "$name: left after 10 s: $(case_processes) $(ls -A "$TMPDIR")"
  else
    nothing_left 0 || fail "$name: left: processes $(case_processes), files $(ls -A "$TMPDIR")"
  fi
  [ "$failures" = "$before" ] || printf '%s\n' "--- output of $name:" "$(cat out.all)"
done <<<"$cases"

# ---- What the table's runs wrote ----------------------------------------------------------------------
# The golden files --update and OVRUN_UPDATE=1 wrote are the transcript as the hand-written one has it;
# a run that failed left its golden file alone.
cmp -s new.golden pass.golden || fail "--update wrote: $(diff pass.golden new.golden)"
cmp -s env.golden pass.golden || fail "OVRUN_UPDATE=1 wrote: $(diff pass.golden env.golden)"
cmp -s goldens/new/pass.golden pass.golden || fail "OVRUN_UPDATE=1 in a new folder wrote: $(diff pass.golden goldens/new/pass.golden)"
cmp -s kept.golden changed.golden || fail "a failed run with --update changed its golden file"
[ ! -e missing.golden ] || fail "a run without --update wrote a golden file"
# The JUnit reports: valid against the common schema, one case named after the module and the
# scenario, the failure's message and exit code, the transcript.
xpath() { xmllint --xpath "$2" "$1" 2>/dev/null; }
junit() {
  local file=$1 failure=$2 type=$3 transcript_line=$4
  xmllint --noout --schema "$repo/tests/ovrun/junit.xsd" "$file" 2>&1 | grep -qx "$file validates" ||
    { fail "$file: not valid: $(xmllint --noout --schema "$repo/tests/ovrun/junit.xsd" "$file" 2>&1)"; return; }
  [ "$(xpath "$file" 'count(//testsuite)')" = 1 ] && [ "$(xpath "$file" 'count(//testcase)')" = 1 ] ||
    fail "$file: not one suite of one case"
  [ "$(xpath "$file" 'string(//testcase/@classname)')" = "${5:-break_client}" ] ||
    fail "$file: classname $(xpath "$file" 'string(//testcase/@classname)')"
  [ "$(xpath "$file" 'string(//testcase/@name)')" = "$6" ] || fail "$file: name $(xpath "$file" 'string(//testcase/@name)')"
  if [ -z "$failure" ]; then
    [ "$(xpath "$file" 'count(//failure)')" = 0 ] || fail "$file: a failure in a run that passed"
  else
    [[ $(xpath "$file" 'string(//failure/@message)') == "$failure"* ]] ||
      fail "$file: failure message $(xpath "$file" 'string(//failure/@message)')"
    [ "$(xpath "$file" 'string(//failure/@type)')" = "$type" ] || fail "$file: failure type $(xpath "$file" 'string(//failure/@type)')"
  fi
  [ -z "$transcript_line" ] || xpath "$file" 'string(//testcase/system-out)' | grep -qxF -- "$transcript_line" ||
    fail "$file: no transcript line: $transcript_line"
}
junit pass.xml "" "" "IApiClientSink.Release() -> 0" "" pass.scn
junit differs.xml "changed.golden:14: expected \"  IApiServer.24(\"break: command 2\")" "exit 8" \
  "  IApiServer.24(\"break: command 1\") status=-1 -> hr=0x00000000 status=0" "" pass.scn
xpath differs.xml 'string(//failure)' | grep -qxF -- '+  IApiServer.24("break: command 1") status=-1 -> hr=0x00000000 status=0' ||
  fail "differs.xml: no diff in the failure"
junit crash.xml "client crashed in IApiClientSink.Command(2)" "exit 5" "IApiClientSink.Command -> hr=0x800703E6" "" "command2.scn (--local)"
junit refused.xml "text.dll is not a Windows DLL (it has no PE header)" "exit 4" "" text pass.scn
junit reports/new/pass.xml "" "" "IApiClientSink.Release() -> 0" "" pass.scn
# Killed with SIGKILL: a failure in place of the earlier run's report.
junit killed.xml "the run did not end: ovrun was killed before it could judge it" "exit 137" "" "" "command3.scn (--local)"
# A text of the transcript in the process's code page (not UTF-8), a byte that XML cannot hold as it is.
junit bytes.xml "" "" "IApiClientSink.Release() -> 0" "" command10.scn
junit secret.xml "" "" "IApiClientSink.Release() -> 0" "" secret.scn
grep -qF "command 1" secret.xml && fail "secret.xml: a secret in the clear"
xpath bytes.xml 'string(//testcase/system-out)' | grep -qF -- 'dir-\xE9\\my.secrets' ||
  fail "bytes.xml: the byte beyond ASCII not written \\xE9: $(xpath bytes.xml 'string(//testcase/system-out)')"

# ---- A server that an earlier run left is never reached -----------------------------------------------
# A local server of the class every run used to share, running with a record and a scenario of its own,
# started with Wine as ovrun runs it (scripts/wine-prefix.sh), so that it is the prefix's server that
# has it. ovrun's run must not reach it; ovhost asking for that class afterwards does.
(
  before=$failures ovrun_tmp=$TMPDIR
  . "$repo/scripts/wine-prefix.sh" && ov_wine_env "$OVRUN_PREFIX" || exit 1
  win() { printf 'Z:%s' "$1" | tr / '\\'; }
  exe=$(win "$(sed -n 's/^local_exe=//p' "$OVRUN_LAYOUT")")
  host=$(sed -n 's/^host=//p' "$OVRUN_LAYOUT")
  wine "$exe" /RegServer </dev/null >/dev/null 2>&1
  OVTESTSRV_LOG=$(win "$work/stale.log") OVTESTSRV_SCENARIO=$(win "$work/pass.scn") \
    wine "$exe" -Embedding </dev/null >/dev/null 2>&1 &
  stale=$!
  sleep 1  # time to offer its class
  TMPDIR=$ovrun_tmp "$ovrun" --local "$client" pass.scn >out 2>&1 || fail "stale-server: exit code $?"
  grep -qx "IApiClientSink.Release() -> 0" out || fail "stale-server: no whole session: $(cat out)"
  grep -q CreateInstance "$work/stale.log" 2>/dev/null && fail "stale-server: ovrun reached the old server"
  OVGUID={C51A1195-4030-44B7-B223-6F0626514BEA} timeout 60 wine "$host" "$(win "$client")" </dev/null >/dev/null 2>&1
  grep -q CreateInstance "$work/stale.log" 2>/dev/null || fail "stale-server: the old server did not serve"
  kill -KILL "$stale" 2>/dev/null
  wait "$stale" 2>/dev/null
  wine "$exe" /UnregServer </dev/null >/dev/null 2>&1
  exit $((failures > before))
) || failures=$((failures + 1))

# ---- Runs at once in one prefix: each has the transcript it has alone ---------------------------------
for k in 1 2 3 4 5 6 7 8; do printf 'initialize %s\ncommand 1\nrelease\n' $k >at-once$k.scn; done
options() { [ $(($1 % 2)) = 1 ] && echo --local; }
for k in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2046
  "$ovrun" $(options $k) "$client" at-once$k.scn >serial$k 2>&1 || fail "serial $k: exit code $?"
done
# at_once NAME OUTPUT [VARIABLE=VALUE...]: the eight runs at once, with the variables given; each must
# pass with the transcript it had alone.
at_once() {
  local name=$1 output=$2 k
  local -a pids=()
  shift 2
  for k in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2046
    env "$@" "$ovrun" $(options $k) "$client" at-once$k.scn >$output$k 2>&1 &
    pids+=($!)
  done
  for k in 1 2 3 4 5 6 7 8; do
    wait "${pids[k-1]}" || fail "$name $k: exit code $?: $(cat $output$k)"
    cmp -s serial$k $output$k || fail "$name $k: a transcript other than alone: $(diff serial$k $output$k)"
  done
}
at_once "at once" together
[ -z "$(ls -A "$TMPDIR")" ] || fail "at once: files left: $(ls -A "$TMPDIR")"

# ---- Runs at once on a prefix that does not exist yet: one of them makes it, all pass ------------------
fresh_prefix=$work/fresh/prefix
at_once "fresh prefix" fresh OVRUN_PREFIX="$fresh_prefix"
[ -f "$fresh_prefix/.ov-ready" ] && [ ! -e "$fresh_prefix/.ov-making" ] || fail "fresh prefix: not marked ready"

# ---- One table of exit codes: ovrun --help and docs/CLIENTS.md say the same ------------------------------
# Each as CODES|TEXT.
help_codes=$("$ovrun" --help | sed -n '/^exit codes:/,$p' |
  sed -n 's/^  \([0-9][0-9, ]*[0-9]\|[0-9]\)  *\(.*\)$/\1|\2/p')
doc_codes=$(sed -n '/^| exit code | the run |$/,/^$/p' "$repo/docs/CLIENTS.md" |
  sed -n 's/^| \([0-9][0-9, ]*\) | \(.*\) |$/\1|\2/p')
[ -n "$help_codes" ] && [ "$help_codes" = "$doc_codes" ] ||
  fail "ovrun --help and docs/CLIENTS.md differ: $(diff <(echo "$help_codes") <(echo "$doc_codes"))"

# ---- The prefix afterwards ----------------------------------------------------------------------------
wine_processes() {
  grep -lzx -e "WINEPREFIX=$OVRUN_PREFIX" -e "WINEPREFIX=$fresh_prefix" /proc/[0-9]*/environ 2>/dev/null
}
for ((tries = 0; tries < 100; tries++)); do
  [ -z "$(wine_processes)" ] && break
  sleep 0.1
done
[ -z "$(wine_processes)" ] || fail "Wine processes of the prefix 10 s after the last run: $(wine_processes)"
for reg in "$OVRUN_PREFIX/system.reg" "$fresh_prefix/system.reg"; do
  grep -q '/Class {' "$reg" && fail "a class that a run registered is left in $reg"
done

[ "$failures" -eq 0 ] && echo "ovrun: every break case passed"
exit $((failures > 0))
