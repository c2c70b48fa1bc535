#!/usr/bin/env bash
# Configures each CMake area alone (with the areas it builds on), so that no fragment reaches
# for a target another area defines without saying it builds on that area.
set -euo pipefail
cd "$(dirname "$0")/.."
areas=$(sed -n 's/^set(_area_order \(.*\))$/\1/p' CMakeLists.txt)
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
for area in $areas; do
  cmake -S . -B "$root/$area" -G Ninja -DSORVIA_ONLY_AREAS="$area" > "$root/$area.log" 2>&1 &&
    touch "$root/$area.ok" &
done
wait
for area in $areas; do
  if [ ! -e "$root/$area.ok" ]; then
    cat "$root/$area.log"
    echo "check-areas: $area does not configure alone" >&2
    exit 1
  fi
done
echo "check-areas: $(echo $areas | wc -w) areas configure alone"
