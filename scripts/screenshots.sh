#!/usr/bin/env bash
# Renders the screens from fixture data into build/screens/*.png, light and dark: every renderer
# the build lists in screen_renderers.txt (the project list empty and with a project in every
# status, the shell's sidebar at its three widths, 1280x720 and 900x700, the create page showing
# its field errors, a blurred dialog and a menu over the list, and each area's own screens).
# Runs on the offscreen platform in UTC, and fails when a picture comes out blank (a single
# colour) or the sanitizers find a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

# The test command's build, whose sanitizers also watch the renderers.
cmake --preset asan
cmake --build --preset asan --target screen_renderers
out=build/screens
rm -rf "$out"
mkdir -p "$out"
# Side by side, one renderer a processor: each writes pictures of its own names. A renderer
# ends with its screens mid-flow (a dialog's task still waiting to be closed), which leak
# checking would count as lost; the other checks stay on.
grep -v '^$' build/asan/screen_renderers.txt |
  TZ=UTC QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 xargs -P "$(nproc)" -I '{}' sh -c '"build/asan/$1" "$2" > /dev/null' sh '{}' "$out"

shopt -s nullglob
pictures=("$out"/*.png)
if [ ${#pictures[@]} -eq 0 ]; then
  echo "screenshots: nothing was rendered" >&2
  exit 1
fi
# The colours of each picture, counted a few pictures a process on every processor.
blank="$(printf '%s\n' "${pictures[@]}" | xargs -P "$(nproc)" -n 8 identify -format '%k %i\n' |
  awk '$1 <= 1 { print $2 }')"
if [ -n "$blank" ]; then
  echo "screenshots: blank pictures:" $blank >&2
  exit 1
fi
echo "screenshots: ${#pictures[@]} pictures in $out"
