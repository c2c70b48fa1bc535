#!/usr/bin/env bash
# Runs a Windows program under Wine with no display, in the throw-away prefix that WINEPREFIX
# names (the windows preset puts it in the build folder); the prefix is made on first use.
# With SORVIA_WINE_PREFIX_NAME (each ctest test has its own), the program runs in a copy of
# that prefix by that name: each copy has a Wine server of its own, which serialises the calls
# of every program in its prefix, so tests running side by side do not queue for one server.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEDEBUG=-all
# Tests that Wine makes far slower than Windows skip themselves when they see this.
export SORVIA_UNDER_WINE=1
# No Mono or Gecko installer prompt when the prefix is made.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine keeps the caller's QT_* variables from Windows programs (they are meant for the host's
# Qt); under the prefix WINE they reach them by their own names.
for name in $(compgen -e | grep '^QT_' || true); do export "WINE$name=${!name}"; done
wine=/usr/lib/wine/wine64

# Runs the rest of the command line once, under the lock of the prefix $1, unless the prefix is
# complete. The server and services that Wine starts must not inherit the lock, or they would
# hold it.
once() {
  local prefix="$1"
  shift
  [ -f "$prefix/system.reg" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then "$@" 9>&-; fi
  ) 9>"$prefix.lock"
}
boot() {
  WINEPREFIX="$1" "$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$1" /usr/lib/wine/wineserver -w
}
# A copy of a prefix is its registry, with the C: drive of the prefix it copies: the drive holds
# Wine's own programs (700 MB), which no test writes, and the temporary folder, where each test
# makes folders of its own. Made aside and renamed, so that it is whole or absent.
copy() {
  local drive
  drive="$(readlink -f "$1/drive_c")"
  rm -rf "$2.new"
  mkdir -p "$2.new/dosdevices"
  cp -p "$1"/*.reg "$1/.update-timestamp" "$2.new/"
  ln -s "$drive" "$2.new/drive_c"
  ln -s "$drive" "$2.new/dosdevices/c:"
  ln -s / "$2.new/dosdevices/z:"
  mv "$2.new" "$2"
}
once "$WINEPREFIX" boot "$WINEPREFIX"
if [ -n "${SORVIA_WINE_PREFIX_NAME:-}" ]; then
  prefix="$WINEPREFIX-prefixes/$SORVIA_WINE_PREFIX_NAME"
  once "$prefix" copy "$WINEPREFIX" "$prefix"
  WINEPREFIX="$prefix"
fi
export WINEPREFIX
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
