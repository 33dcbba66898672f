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
for c in 2 3 4 5 6 7 8; do
  printf 'initialize 1\ncommand 1\ncommand %s\ncommand 1\nrelease\n' $c >command$c.scn
done
printf '\xef\xbb\xbfinitialize 1\nrelease\n' >bom.scn
printf 'initialize 1\ncomand 2\n' >mistake.scn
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
# A line ending in * is a line that begins so. Actions, each once the loop of command 3 has begun (the
# transcript shows IApiClientSink.Command(3)) or, for stop-server, once the local server runs:
#   INT, TERM, HUP: that signal to ovrun; kill-ovhost, kill-ovrun: SIGKILL to that process;
#   stop-server: SIGSTOP to the local server; kill-registering: BREAK_KILL_SERVER=1 (break_client.cpp).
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
ovrun-killed-local|--local||command3.scn|kill-ovrun|137|IApiClientSink.Command(3)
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
  done <out.all
  return 1
}

while IFS='|' read -r -a row; do
  before=$failures
  name=${row[0]} options=${row[1]} module=${row[2]:-$client} scenario=${row[3]}
  action=${row[4]} code=${row[5]}
  mark=$name.$$
  extra=()
  [ "$action" = kill-registering ] && extra=(BREAK_KILL_SERVER=1)
  # shellcheck disable=SC2086
  env --default-signal BREAK_CASE="$mark" "${extra[@]}" "$ovrun" $options "$module" "$scenario" >out 2>err &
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
    has_line "$line" || fail "$name: no line: $line"
  done
  # After SIGKILL ovrun's guard ends what was left; otherwise nothing is left when ovrun ends.
  if [ "$action" = kill-ovrun ]; then
    nothing_left 10 || fail "$name: left after 10 s: $(case_processes) $(ls -A "$TMPDIR")"
  else
    nothing_left 0 || fail "$name: left: processes $(case_processes), files $(ls -A "$TMPDIR")"
  fi
  [ "$failures" = "$before" ] || printf '%s\n' "--- output of $name:" "$(cat out.all)"
done <<<"$cases"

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
pids=()
for k in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2046
  "$ovrun" $(options $k) "$client" at-once$k.scn >together$k 2>&1 &
  pids+=($!)
done
for k in 1 2 3 4 5 6 7 8; do
  wait "${pids[k-1]}" || fail "at once $k: exit code $?"
  cmp -s serial$k together$k || fail "at once $k: a transcript other than alone: $(diff serial$k together$k)"
done
[ -z "$(ls -A "$TMPDIR")" ] || fail "at once: files left: $(ls -A "$TMPDIR")"

# ---- One table of exit codes: ovrun --help and docs/CLIENTS.md say the same ------------------------------
# Each as CODES|TEXT.
help_codes=$("$ovrun" --help | sed -n '/^exit codes:/,$p' |
  sed -n 's/^  \([0-9][0-9, ]*[0-9]\|[0-9]\)  *\(.*\)$/\1|\2/p')
doc_codes=$(sed -n '/^| exit code | the run |$/,/^$/p' "$repo/docs/CLIENTS.md" |
  sed -n 's/^| \([0-9][0-9, ]*\) | \(.*\) |$/\1|\2/p')
[ -n "$help_codes" ] && [ "$help_codes" = "$doc_codes" ] ||
  fail "ovrun --help and docs/CLIENTS.md differ: $(diff <(echo "$help_codes") <(echo "$doc_codes"))"

# ---- The prefix afterwards ----------------------------------------------------------------------------
wine_processes() { grep -lzx -- "WINEPREFIX=$OVRUN_PREFIX" /proc/[0-9]*/environ 2>/dev/null; }
for ((tries = 0; tries < 100; tries++)); do
  [ -z "$(wine_processes)" ] && break
  sleep 0.1
done
[ -z "$(wine_processes)" ] || fail "Wine processes of the prefix 10 s after the last run: $(wine_processes)"
grep -q '/Class {' "$OVRUN_PREFIX/system.reg" && fail "a class that a run registered is left in the registry"

[ "$failures" -eq 0 ] && echo "ovrun: every break case passed"
exit $((failures > 0))
