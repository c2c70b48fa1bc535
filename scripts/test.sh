#!/usr/bin/env bash
# Installs what is needed, builds with the given preset and runs every test. The default, asan,
# runs them under AddressSanitizer and UndefinedBehaviorSanitizer, so that one run checks what
# the code does and how it uses memory.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-asan}"
scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# The tests run on every processor.
ctest --preset "$preset" -j "$(nproc)"
