#!/usr/bin/env bash
# Runs a Windows program under Wine with no display, in the throw-away prefix that WINEPREFIX
# names (the windows preset puts it in the build folder); the prefix is made on first use.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko installer prompt when the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      /usr/lib/wine/wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# One server kept for a while between programs spares each start the server's own start.
/usr/lib/wine/wineserver -p30 2>/dev/null || true
# Windows programs end their lines with CR LF; ctest's test listing reads LF alone.
"$wine" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
