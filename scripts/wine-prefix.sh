# The Wine prefixes of the Orvane scripts: their environment, the one routine that makes a prefix, and
# the start of a prefix's wineserver. Sourced by ovrun, ovwine and wine-run.sh; installed with the SDK
# as P/share/orvane/wine-prefix.sh.

# The prefix of the SDK's programs (ovrun, ovwine) when the caller names none (OVRUN_PREFIX, --prefix).
ov_default_prefix() { printf '%s' "${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/orvane/wineprefix"; }

# ov_wine_env PREFIX: the environment of Wine programs in PREFIX: a 32-bit prefix, nothing of ~/.wine,
# no display, no Mono or Gecko installers, WINEDEBUG=-all unless the caller set it. Without TMPDIR:
# Debian's Wine keeps the prefix's server socket under it, and every program of a prefix must find the
# same server, whatever temporary folder its caller has.
ov_wine_env() {
  export WINEPREFIX=$1
  export WINEARCH=win32
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  unset DISPLAY WAYLAND_DISPLAY TMPDIR
}

# Whether a wineserver serves $WINEPREFIX: its socket, in the folder Wine names after the prefix's
# device and inode.
ov_wineserver_running() {
  local st sdir
  st=$(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null) || return 1
  sdir=$(printf 'server-%x-%x' ${st% *} ${st#* })
  ls /tmp/.wine-"$(id -u)"/"$sdir"/socket /tmp/wine-*/"$sdir"/socket >/dev/null 2>&1
}

# ov_make_prefix OWNED: makes $WINEPREFIX anew with wineboot and marks it ready (.ov-ready) only once
# wineboot succeeded and the server has saved the registry. Unless OWNED is 1 (the folder is the
# caller's own), a folder that holds anything but an earlier attempt of this routine (.ov-making) is
# left alone. Returns 1 with a message on standard error when it fails.
ov_make_prefix() {
  local boot
  if [ "$1" != 1 ] && [ ! -e "$WINEPREFIX/.ov-making" ] && [ -n "$(ls -A "$WINEPREFIX" 2>/dev/null)" ]; then
    echo "$WINEPREFIX is not empty and is not a prefix that this SDK made: give a new or empty folder" >&2
    return 1
  fi
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX" && touch "$WINEPREFIX/.ov-making" || return 1
  wineserver -p </dev/null >/dev/null 2>&1 9>&-
  wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
  boot=$?
  # The server that made the prefix saves it as it leaves.
  wineserver -k </dev/null >/dev/null 2>&1 9>&-
  wineserver -w </dev/null >/dev/null 2>&1 9>&-
  if [ "$boot" -ne 0 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wineboot failed (exit code $boot) in $WINEPREFIX" >&2
    return 1
  fi
  rm -f "$WINEPREFIX/.ov-making"
  touch "$WINEPREFIX/.ov-ready"
}

# ov_prefix_start PERSISTENCE OWNED: makes $WINEPREFIX when it is not ready (ov_make_prefix OWNED) and
# starts its wineserver when none runs, with Wine's RPC service that COM needs, all under the lock
# $WINEPREFIX.lock, so that callers at the same time wait for one another. PERSISTENCE is how long the
# server stays after the prefix's last program: seconds, or empty for as long as it is not stopped.
# Wine's own processes get none of the caller's streams, so that a caller read through a pipe ends when
# it ends; under load the RPC service's start on demand can time out, so it is started here and waited
# for.
ov_prefix_start() {
  local persistence=$1 owned=$2
  mkdir -p "$(dirname "$WINEPREFIX")" || return 1
  (
    flock 9
    # .ovrun-ready: the mark of earlier versions of ovrun, which checked their wineboot too.
    if [ ! -f "$WINEPREFIX/.ov-ready" ] && [ ! -f "$WINEPREFIX/.ovrun-ready" ]; then
      ov_make_prefix "$owned" || exit 1
    fi
    if ! ov_wineserver_running; then
      wineserver -p"$persistence" </dev/null >/dev/null 2>&1 9>&-
      wine net start rpcss </dev/null >/dev/null 2>&1 9>&-
    fi
    exit 0
  ) 9>"$WINEPREFIX.lock"
}
