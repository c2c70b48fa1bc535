#!/usr/bin/env bash
# Renders the screens from fixture data into build/screens/*.png, light and dark: every renderer
# the build lists in screen_renderers.txt (the project list empty and with a project in every
# status, the shell's sidebar at its three widths, 1280x720 and 900x700, the create page showing
# its field errors, a blurred dialog and a menu over the list, and each area's own screens).
# Runs on the offscreen platform in UTC, and fails when a picture comes out blank (a single
# colour).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dev
cmake --build --preset dev --target screen_renderers
out=build/screens
rm -rf "$out"
mkdir -p "$out"
while read -r renderer; do
  [ -n "$renderer" ] || continue
  TZ=UTC QT_QPA_PLATFORM=offscreen "build/dev/$renderer" "$out" > /dev/null
done < build/dev/screen_renderers.txt

shopt -s nullglob
pictures=("$out"/*.png)
if [ ${#pictures[@]} -eq 0 ]; then
  echo "screenshots: nothing was rendered" >&2
  exit 1
fi
blank=0
for picture in "${pictures[@]}"; do
  if [ "$(identify -format '%k' "$picture")" -le 1 ]; then
    echo "screenshots: $picture is blank" >&2
    blank=1
  fi
done
[ "$blank" -eq 0 ] || exit 1
echo "screenshots: ${#pictures[@]} pictures in $out"
