#!/usr/bin/env bash
# Renders the screens that exist from fixture data into build/screens/*.png (light and dark,
# 1280x720 and 900x700, the shell's sidebar at its three widths, a blurred dialog and a menu)
# on the offscreen platform, and fails when a picture comes out blank (a single colour).
# The project list and create pages join once they are built.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset dev
cmake --build --preset dev --target render_screens
out=build/screens
rm -rf "$out"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen build/dev/render_screens "$out" > /dev/null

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
