#!/usr/bin/env bash
# Compiles every Windows source of the platform layer, the Windows sources of the core and the
# platform code shared by both systems with the MinGW-w64 cross compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
shopt -s nullglob globstar
count=0
for f in platform/*.cpp platform/win32/**/*.cpp core/**/win32/*.cpp; do
  x86_64-w64-mingw32-g++ -std=c++20 -Wall -Wextra -Wpedantic -I. -c "$f" -o "$out/$(basename "$f").o"
  count=$((count + 1))
done
echo "check-win32: compiled $count files"
