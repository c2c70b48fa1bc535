#!/usr/bin/env bash
# Builds the selection validator's libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, coverage over the whole core) and runs it over the seed corpus
# for 60 seconds (FUZZ_SECONDS overrides). Fails on any crash; the crashing input is left in
# build/fuzz/ to be kept under fuzz/regressions/selection/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
seconds="${FUZZ_SECONDS:-60}"
mkdir -p "$build"

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVIA_BUILD_TESTS=OFF -DSORVIA_FUZZ=ON -DSORVIA_SANITIZE="address,undefined,fuzzer-no-link" \
  -DSORVIA_ONLY_AREAS="util;platform;project;photos;package;selection" > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_selection_validator

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "fuzz-selection: ${seconds}s"
if ! ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/fuzz_selection_validator" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
  -max_len=65536 -artifact_prefix="$build/" -print_final_stats=1 \
  "$work" fuzz/corpus/selection fuzz/regressions/selection > "$build/fuzz.log" 2>&1; then
  tail -n 60 "$build/fuzz.log"
  echo "fuzz-selection: crash; keep the input from $build/ under fuzz/regressions/selection/" >&2
  exit 1
fi
grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)" "$build/fuzz.log" || true
echo "fuzz-selection: no crash"
