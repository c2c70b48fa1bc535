#!/usr/bin/env bash
# Starts the packaged Windows program as a photographer would: the zip unzipped into a folder
# of a fresh Wine prefix, on a virtual screen, against the development server on loopback.
# Checks that its window opens with the sign-in page, and that "--photo-viewer" with a
# hand-off file opens the viewer's window; the screenshots of both go to build/screens
# (windows-sign-in.png, windows-photo-viewer.png).
# Usage: scripts/check-windows-start.sh <sorvia-windows-x64.zip> <devserver program (Linux)>
# Run it inside a display (xvfb-run); it fails when a window does not come or the picture of a
# window is blank.
set -euo pipefail
cd "$(dirname "$0")/.."
zip_file="$(realpath "$1")"
devserver="$(realpath "$2")"
: "${DISPLAY:?check-windows-start: run it inside a display, e.g. xvfb-run -a}"
screens="$PWD/build/screens"
work="$PWD/build/windows/start-check"
mkdir -p "$screens"
rm -rf "$work"
mkdir -p "$work"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
wine=/usr/lib/wine/wine64
server=""
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
trap cleanup EXIT

"$wine" wineboot --init >"$work/wineboot.log" 2>&1
/usr/lib/wine/wineserver -w
drive="$WINEPREFIX/drive_c"
mkdir -p "$drive/Sorvia test"
unzip -q "$zip_file" -d "$drive/Sorvia test"
program="$drive/Sorvia test/Sorvia/sorvia.exe"

# The development server on its default ports, which a build without server settings uses.
"$devserver" --demo-account >"$work/devserver.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/devserver.log" && break
  kill -0 "$server" 2>/dev/null || { cat "$work/devserver.log" >&2; exit 1; }
  sleep 0.1
done

# Waits for a visible top-level window titled $1 of the program started as pid $2, up to $3
# seconds (Wine's first start of a program is slow), then lets it settle and photographs it.
photograph() {
  local title="$1" pid="$2" seconds="$3" picture="$4" window="" colours
  for _ in $(seq "$seconds"); do
    window="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "check-windows-start: the program ended before its \"$title\" window showed" >&2; return 1; }
    sleep 1
  done
  if [ -z "$window" ]; then
    echo "check-windows-start: no \"$title\" window after $seconds s" >&2
    return 1
  fi
  sleep 5
  import -window "$window" "$picture"
  colours="$(identify -format '%k' "$picture")"
  if [ "$colours" -le 2 ]; then
    echo "check-windows-start: the \"$title\" window is blank ($colours colours)" >&2
    return 1
  fi
  echo "check-windows-start: \"$title\" shown, $picture ($(identify -format '%wx%h' "$picture"), $colours colours)"
}

t=$SECONDS
(cd "$drive/Sorvia test/Sorvia" && exec "$wine" sorvia.exe) >"$work/sorvia.log" 2>&1 &
pid=$!
photograph Sorvia "$pid" 180 "$screens/windows-sign-in.png"
echo "check-windows-start: the program's window came in $((SECONDS - t)) s"
kill "$pid" 2>/dev/null || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# A hand-off file as the editor writes one, in the viewer's folder of the prefix's temporary
# folder, naming one photo of the prefix's drive.
temp_windows="$("$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')"
temp_unix="$("$wine" winepath -u "$temp_windows" 2>/dev/null | tr -d '\r')"
[ -d "$temp_unix" ] || { echo "check-windows-start: no temporary folder in the prefix ($temp_windows)" >&2; exit 1; }
mkdir -p "$temp_unix/sorvia-viewer" "$drive/photos"
convert -size 1600x1067 -seed 7 plasma:tan-steelblue -blur 0x6 "$drive/photos/DSC_0412.jpg"
handoff="hand-off-0123456789abcdef0123456789abcdef.json"
printf '%s' '{"index":0,"photos":[{"id":"p1","name":"DSC_0412.jpg","preview":"C:\\photos\\DSC_0412.jpg","thumb":"C:\\photos\\DSC_0412.jpg","highlight":false,"creation":false,"page":null,"caption":null}]}' \
  >"$temp_unix/sorvia-viewer/$handoff"
t=$SECONDS
(cd "$drive/Sorvia test/Sorvia" && exec "$wine" sorvia.exe --photo-viewer "$temp_windows\\sorvia-viewer\\$handoff") \
  >"$work/viewer.log" 2>&1 &
pid=$!
photograph "Photo viewer" "$pid" 120 "$screens/windows-photo-viewer.png"
echo "check-windows-start: the viewer's window came in $((SECONDS - t)) s"
if [ -e "$temp_unix/sorvia-viewer/$handoff" ]; then
  echo "check-windows-start: the viewer did not take the hand-off file" >&2
  exit 1
fi
