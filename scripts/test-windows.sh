#!/usr/bin/env bash
# The program, its core, its test peers and its tests built for Windows and run under Wine: the
# libraries and Qt from Debian's sources (built once, then cached), the windows preset, fresh
# Wine prefixes in the build folder, then every test (the assembled program's road against the
# Linux development server); then the packaged folder
# (scripts/package-windows.sh) started on a virtual screen in a fresh prefix
# (scripts/check-windows-start.sh). Prints the reason of every test skipped there, and the
# time of each step. SORVIA_JOBS sets the compile jobs, SORVIA_TEST_JOBS the tests at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
t=$SECONDS
scripts/windows-deps.sh
echo "test-windows: libraries ready in $((SECONDS - t)) s"
rm -rf build/windows/wine build/windows/wine.lock build/windows/wine-prefixes
t=$SECONDS
# Afresh, so that the libraries are found in the cache entry just made or chosen.
cmake --preset windows --fresh
cmake --build --preset windows -j "${SORVIA_JOBS:-$(nproc)}"
echo "test-windows: built in $((SECONDS - t)) s"
# The development server of the assembled program's road (scripts/with-host-devserver.sh) and
# of the start check is the Linux one, from the test command's build when there is one.
devserver=build/asan/devserver
if [ ! -x "$devserver" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target devserver
  devserver=build/release/devserver
fi
export SORVIA_HOST_DEVSERVER="$PWD/$devserver"
t=$SECONDS
status=0
# Much of a test's time under Wine goes to waiting on its server, the disk and its children,
# so twice as many tests as cores run at once.
ctest --preset windows -j "${SORVIA_TEST_JOBS:-$((2 * $(nproc)))}" || status=$?
echo "test-windows: tests ran in $((SECONDS - t)) s"
echo "test-windows: skipped under Wine:"
grep -h -E '^\[  SKIPPED \] .* \([0-9]+ ms\)$|^skipped: |^SKIP   : ' -B1 build/windows/Testing/Temporary/LastTest.log | grep -v '^--$' || true

t=$SECONDS
scripts/package-windows.sh build/windows/sorvia-windows-x64.zip
xvfb-run -a -s "-screen 0 1600x1000x24" scripts/check-windows-start.sh build/windows/sorvia-windows-x64.zip "$devserver" ||
  status=$?
echo "test-windows: packaged and started in $((SECONDS - t)) s"
exit "$status"
