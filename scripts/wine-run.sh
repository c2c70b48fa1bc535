#!/usr/bin/env bash
# Runs a Windows program under Wine with no display, in the throw-away prefix that WINEPREFIX
# names (the windows preset puts it in the build folder); the prefix is made on first use.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX
export WINEDEBUG=-all
# Tests that Wine makes far slower than Windows skip themselves when they see this.
export SORVIA_UNDER_WINE=1
# No Mono or Gecko installer prompt when the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # The server and services it starts must not inherit the lock, or they would hold it.
      "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
      /usr/lib/wine/wineserver -w 9>&-
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# One server kept for a while between programs spares each start the server's own start. It
# and Wine's own services outlive the program, so none of them may hold the caller's output:
# ctest would wait for them to close it. The output goes through a file, followed as it grows.
/usr/lib/wine/wineserver -p30 </dev/null >/dev/null 2>&1 || true
output="$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX")"
trap 'rm -f "$output"' EXIT
"$wine" "$@" </dev/null >"$output" 2>&1 &
program=$!
# Windows programs end their lines with CR LF; ctest's test listing reads LF alone.
tail -n +1 -f --pid="$program" "$output" | tr -d '\r' &
status=0
wait "$program" || status=$?
wait
exit "$status"
