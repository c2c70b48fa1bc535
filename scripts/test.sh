#!/usr/bin/env bash
# Installs what is needed, builds with the given preset (default dev) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# The tests run on every processor.
ctest --preset "$preset" -j "$(nproc)"
