# shellcheck shell=bash
# Shared by the scripts that run Windows programs under wine (run-windows.sh, check-packages.sh);
# sourced, it defines wineSetUp and wineRun.

# wineSetUp PREFIX: no debug chatter, no display, no offer to install Mono or Gecko, and the wine
# prefix PREFIX (made when missing) unless WINEPREFIX names one. Wine maps Unix file names through
# the locale's character set, so the locale must be UTF-8 for UTF-8 names to reach their files.
# Starts one wine server, stopped when the script exits: started per process, each start waits for
# the last one's server to exit, and parallel starts have been seen to race with it (a run that
# ended with status 1 and no output before Brellix.exe started). Its helper processes (services,
# devices) live as long as the server; they are started here with no terminal or pipe of ctest's
# to hold open.
wineSetUp() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEPREFIX=${WINEPREFIX:-$1}
  export LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  trap 'wineserver -k 2>/dev/null || true' EXIT
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i 2>/dev/null
    wineserver -w
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
}

# wineRun LOG PROGRAM [ARGUMENT...]: runs PROGRAM under wine in the working directory, its output
# shown and kept in LOG; returns its status. Now and then (once in some hundreds of starts, on a
# loaded machine) wine ends with a status before the program has printed anything; such a start is
# tried again, at most twice, and said so. A run that printed anything is taken as it ended.
wineRun() {
  local log=$1 status=1 attempt
  shift
  for attempt in 1 2 3; do
    set +e
    wine "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    set -e
    if ((status == 0)) || [[ -s $log ]]; then
      break
    fi
    echo "wine ended with status $status before $1 printed anything (attempt $attempt of 3)" >&2
  done
  return "$status"
}
