#!/usr/bin/env bash
# Builds the core libraries with clang's thread-safety analysis in build/tsa: reading or
# writing a member without the mutex that guards it, or calling a function without the lock
# it requires (or with one it excludes), fails the build. Tests are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/tsa
mkdir -p "$build"

source scripts/ccache-launcher.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSORVIA_BUILD_TESTS=OFF -DSORVIA_THREAD_SAFETY=ON "${launcher[@]}" > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }

# Every library of ours: the core areas, the platform layer and the helpers they build on.
mapfile -t libraries < <(cmake --build "$build" --target help | sed -n 's/^\(sorvia_[a-z0-9_]*\): .*/\1/p' | sort -u)
if [ ${#libraries[@]} -eq 0 ]; then
  echo "check-thread-safety: no sorvia_* library targets found" >&2
  exit 1
fi
cmake --build "$build" --target "${libraries[@]}"
echo "check-thread-safety: ${#libraries[@]} libraries pass the analysis"
