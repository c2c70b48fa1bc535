#!/usr/bin/env bash
# The core, its test peers and its tests built for Windows and run under Wine: the libraries
# from Debian's sources (built once, then cached), the windows preset, a fresh Wine prefix in
# the build folder, then every test. Prints the reason of every test skipped there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
t=$SECONDS
scripts/windows-deps.sh
echo "test-windows: libraries ready in $((SECONDS - t)) s"
rm -rf build/windows/wine build/windows/wine.lock
# Afresh, so that the libraries are found in the cache entry just made or chosen.
cmake --preset windows --fresh
cmake --build --preset windows -j "${SORVIA_JOBS:-$(nproc)}"
status=0
ctest --preset windows || status=$?
echo "test-windows: skipped under Wine:"
grep -h -E '^\[  SKIPPED \]|^skipped: ' -B1 build/windows/Testing/Temporary/LastTest.log | grep -v '^--$' || true
exit "$status"
