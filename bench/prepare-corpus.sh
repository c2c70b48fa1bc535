#!/bin/sh
# Prepares the derivative bench corpus in bench/corpus/ (git-ignored): photographs from
# Debian's wallpaper packages, each scaled and cropped to 6000 x 4000 and saved as JPEG at
# quality 92. Needs apt-get (download only, no root), dpkg-deb and ImageMagick's convert.
#
#   bench/prepare-corpus.sh [count]    (default 24 photos)
set -eu

count="${1:-24}"
here="$(cd "$(dirname "$0")" && pwd)"
corpus="$here/corpus"
work="$corpus/work"
photos="$corpus/photos"
mkdir -p "$work/debs" "$work/tree" "$photos"

cd "$work/debs"
if ! ls ./*.deb >/dev/null 2>&1; then
  apt-get download mate-backgrounds plasma-workspace-wallpapers
fi
for deb in ./*.deb; do
  dpkg-deb -x "$deb" "$work/tree"
done

# MATE's nature set is photographs; each Plasma wallpaper is taken in its largest size. The
# largest sources go first, so that as little as possible is enlarged.
candidates="$work/candidates.txt"
list="$work/sources.txt"
: > "$candidates"
{
  find "$work/tree/usr/share/backgrounds/mate/nature" -type f \( -name '*.jpg' -o -name '*.png' \) 2>/dev/null
  for dir in "$work"/tree/usr/share/wallpapers/*/contents/images; do
    [ -d "$dir" ] || continue
    ls -S "$dir"/*.jpg "$dir"/*.png 2>/dev/null | head -n 1
  done
} | while IFS= read -r src; do
  size="$(identify -format '%w %h' "$src[0]" 2>/dev/null || echo '0 0')"
  echo "$(echo "$size" | awk '{ printf "%d", $1 * $2 }') $src" >> "$candidates"
done
sort -k1,1nr "$candidates" | cut -d' ' -f2- > "$list"

n=0
while IFS= read -r src; do
  [ "$n" -lt "$count" ] || break
  n=$((n + 1))
  out="$photos/$(printf 'photo_%02d.jpg' "$n")"
  [ -s "$out" ] && continue
  echo "[$n/$count] $(basename "$(dirname "$src")")/$(basename "$src")"
  convert "$src" -colorspace sRGB -resize '6000x4000^' -gravity center -extent 6000x4000 \
    -strip -quality 92 "$out"
done < "$list"
echo "$n photos in $photos"
