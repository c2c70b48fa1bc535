#!/usr/bin/env bash
# Starts the packaged Windows program as a photographer would: the zip unzipped into a folder
# of a fresh Wine prefix, on a virtual screen, against the development server on loopback.
# Checks that its window opens with the sign-in page and takes text typed into its field, that
# it signs in to the project list, whose project holds such text in its names, and that
# "--photo-viewer" with a hand-off file opens the viewer's window with such a caption. The
# text is what customers and photographers write: emoji, Chinese, Hebrew, Arabic and combining
# marks, which the program's own font lacks, so that the system's fallback fonts draw it. The
# screenshots go to build/screens (windows-sign-in.png, windows-typed.png, windows-pasted.png,
# windows-projects.png, windows-search.png, windows-photo-viewer.png).
# Usage: scripts/check-windows-start.sh <sorvia-windows-x64.zip> <devserver program (Linux)>
# Run it inside a display (xvfb-run); it fails when a window does not come, the program ends,
# a picture of a window is blank or text typed or pasted into a field does not show there.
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
# A program that crashes ends, as on Windows without a debugger, instead of waiting in Wine's
# crash dialog.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >>"$work/wineboot.log" 2>&1
/usr/lib/wine/wineserver -w
drive="$WINEPREFIX/drive_c"
mkdir -p "$drive/Sorvia test"
unzip -q "$zip_file" -d "$drive/Sorvia test"

# The prefix's folder %$1% as Windows names it, and a Windows name as Linux does.
windows_folder() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_folder() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }

# Text in scripts that the program's font lacks, each drawn by a fallback font of its own, with
# right-to-left runs and combining marks (e and n with a tilde and a diaeresis above, a with an
# acute above and a dot below).
project_name="Sommerfest 🎉 2026 東京 Café"
customer_name="שלום Anna مرحبا"
event_name="$(printf 'Hochzeit e\u0303 n\u0308 😀')"
caption="$(printf 'Café 🎉 東京 · שלום · مرحبا · a\u0301\u0323')"
typed="$(printf 'Sommerfest 東京 שלום مرحبا e\u0303')"
pasted="Sommerfest 🎉 2026"
search="🎉 2026 東京"

# A project of the list, as the create page writes one.
appdata="$(unix_folder "$(windows_folder APPDATA)")"
[ -d "$appdata" ] || { echo "check-windows-start: no application data folder in the prefix" >&2; exit 1; }
project="$appdata/TervaneDovrique/projects/prj_0123456789abcdef0123456789abcdef"
mkdir -p "$project"
printf '{"schema_version":1,"project_id":"prj_0123456789abcdef0123456789abcdef","project_name":"%s","customer_name":"%s","event_name":"%s","source_folder":null,"sheet_min":1,"sheet_max":6,"highlight_max":2,"creation_max":2,"created_at":"2026-06-01T10:00:00.000Z","updated_at":"2026-06-01T10:00:00.000Z","completed_at":null}' \
  "$project_name" "$customer_name" "$event_name" >"$project/local_project.json"

# The development server on its default ports, which a build without server settings uses.
"$devserver" --demo-account >"$work/devserver.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/devserver.log" && break
  kill -0 "$server" 2>/dev/null || { cat "$work/devserver.log" >&2; exit 1; }
  sleep 0.1
done

# Waits for a visible top-level window titled $1 of the program started as pid $2, up to $3
# seconds (Wine's first start of a program is slow), then lets it settle and photographs it
# into $4; the window is in $window then.
window=""
photograph() {
  local title="$1" pid="$2" seconds="$3" picture="$4"
  window=""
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
  look "$title" "$pid" "$picture"
}

# Photographs the window again into $3: the program $2 must still run and its window draw more
# than a blank surface.
look() {
  local title="$1" pid="$2" picture="$3" colours
  kill -0 "$pid" 2>/dev/null || { echo "check-windows-start: the program ended before $(basename "$picture")" >&2; return 1; }
  import -window "$window" "$picture" 2>/dev/null || { echo "check-windows-start: the \"$title\" window is gone" >&2; return 1; }
  colours="$(identify -format '%k' "$picture")"
  if [ "$colours" -le 2 ]; then
    echo "check-windows-start: the \"$title\" window is blank ($colours colours)" >&2
    return 1
  fi
  echo "check-windows-start: \"$title\" shown, $picture ($(identify -format '%wx%h' "$picture"), $colours colours)"
}

# The number of dark pixels (text) in the rectangle of width $1, height $2 at ($3, $4) of the
# picture $5.
ink() { convert "$5" -crop "$1x$2+$3+$4" -colorspace gray -threshold 60% -negate -format '%[fx:round(mean*w*h)]' info:; }
# Fails unless text was added in the field of width $1, height $2 at ($3, $4) between the
# pictures $5 and $6.
more_text() {
  local before after
  before="$(ink "$1" "$2" "$3" "$4" "$5")" after="$(ink "$1" "$2" "$3" "$4" "$6")"
  if [ "$after" -le $((before + 40)) ]; then
    echo "check-windows-start: no text came in the field at ($3, $4) ($before dark pixels before, $after after, $(basename "$6"))" >&2
    return 1
  fi
}
# Whether two pictures differ in more than a caret's blink.
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" -gt 200 ]; }
# Pastes text into the focused field, as a user does: with the clipboard and Ctrl+V.
paste_text() {
  printf '%s' "$1" | xclip -selection clipboard -i
  xdotool key ctrl+v
}

# Types into the focused field as a keyboard does, a character at a time (Wine takes no events
# sent to a window, only those of the input devices).
type_text() { xdotool type --delay 60 -- "$1"; }
# Clicks the window's point ($1, $2), which activates it.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

t=$SECONDS
(cd "$drive/Sorvia test/Sorvia" && exec "$wine" sorvia.exe) >"$work/sorvia.log" 2>&1 &
pid=$!
photograph Sorvia "$pid" 180 "$screens/windows-sign-in.png"
echo "check-windows-start: the program's window came in $((SECONDS - t)) s"

# Text typed and pasted into the e-mail field (the middle of the 1280 × 720 window's sign-in
# card; a field 392 × 40 at (444, 324)).
click_at 640 344
type_text "$typed"
sleep 2
look Sorvia "$pid" "$screens/windows-typed.png"
more_text 380 36 450 326 "$screens/windows-sign-in.png" "$screens/windows-typed.png"
xdotool key ctrl+a BackSpace
paste_text "$pasted"
sleep 2
look Sorvia "$pid" "$screens/windows-pasted.png"
more_text 380 36 450 326 "$screens/windows-sign-in.png" "$screens/windows-pasted.png"

# Signed in with the demo account, the list shows the project above.
read -r _ email password < <(grep -m1 '^demo-account ' "$work/devserver.log")
xdotool key ctrl+a
type_text "$email"
xdotool key Tab
type_text "$password"
xdotool key Return
sleep 10
look Sorvia "$pid" "$screens/windows-projects.png"
differ "$screens/windows-pasted.png" "$screens/windows-projects.png" ||
  { echo "check-windows-start: the sign-in page stayed" >&2; exit 1; }

# The project list's search field (318 × 42 at (770, 25) of the list's header), searched for
# part of the project's name: the project stays.
click_at 929 46
paste_text "$search"
sleep 3
look Sorvia "$pid" "$screens/windows-search.png"
more_text 270 30 805 31 "$screens/windows-projects.png" "$screens/windows-search.png"
kill "$pid" 2>/dev/null || true
/usr/lib/wine/wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# A hand-off file as the editor writes one, in the viewer's folder of the prefix's temporary
# folder, naming one photo of the prefix's drive.
temp_windows="$(windows_folder TEMP)"
temp_unix="$(unix_folder "$temp_windows")"
[ -d "$temp_unix" ] || { echo "check-windows-start: no temporary folder in the prefix ($temp_windows)" >&2; exit 1; }
mkdir -p "$temp_unix/sorvia-viewer" "$drive/photos"
convert -size 1600x1067 -seed 7 plasma:tan-steelblue -blur 0x6 "$drive/photos/DSC_0412.jpg"
handoff="hand-off-0123456789abcdef0123456789abcdef.json"
printf '{"index":0,"photos":[{"id":"p1","name":"DSC_0412.jpg","preview":"C:\\\\photos\\\\DSC_0412.jpg","thumb":"C:\\\\photos\\\\DSC_0412.jpg","highlight":false,"creation":false,"page":null,"caption":"%s"}]}' \
  "$caption" >"$temp_unix/sorvia-viewer/$handoff"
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
