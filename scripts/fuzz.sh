#!/usr/bin/env bash
# Builds every libFuzzer target once with clang (AddressSanitizer and UndefinedBehaviorSanitizer,
# coverage over the whole core), makes their seeds from real outputs of the builder, and runs
# the targets side by side, each for FUZZ_SECONDS (default 100) under its memory limit, or, with
# FUZZ_SEED, for a fixed number of inputs from that seed, so that a run gives the same answer on
# every machine (what CI runs: a finding there is one its author could have seen first). Fails
# on any crash, leak, time-out, excess of memory or broken invariant; the failing input is
# left in build/fuzz/<target>/ to be kept under fuzz/regressions/<reader>/, where the tests
# replay it.
#
#   FUZZ_SECONDS  seconds of each target          FUZZ_TARGETS  which ones (default: all)
#   FUZZ_JOBS     targets at once (default: all)   FUZZ_SEED     repeatable run from this seed
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
seconds="${FUZZ_SECONDS:-100}"
read -r -a targets <<<"${FUZZ_TARGETS:-json package customer image records selection_validator}"
jobs="${FUZZ_JOBS:-${#targets[@]}}"
mkdir -p "$build"

source scripts/ccache-launcher.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DSORVIA_BUILD_TESTS=OFF -DSORVIA_FUZZ=ON -DSORVIA_SANITIZE="address,undefined,fuzzer-no-link" \
  -DSORVIA_ONLY_AREAS="util;platform;project;photos;package;selection" > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target fuzz_make_seeds "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
rm -rf "$build/seeds"
"$build/fuzz_make_seeds" "$build/seeds"

# One target: its reader's seeds and kept inputs, a fresh working corpus, and the limits of
# one input (seconds, MiB of memory, bytes).
run() {
  # runs: the inputs of a repeatable run, about a minute of each target here
  local target="$1" reader="${1%_validator}" timeout=20 rss=1536 length=131072 runs=60000
  case "$reader" in
    json | records) timeout=10 rss=1024 length=65536 runs=300000 ;;
    image) timeout=60 rss=2560 runs=400000 ;;  # pixels up to the decoder's cap of 150 megapixels
    selection) rss=2048 length=65536 runs=250000 ;;
    customer) runs=9000 ;;
  esac
  local budget=(-max_total_time="$seconds")
  [[ -n "${FUZZ_SEED:-}" ]] && budget=(-seed="$FUZZ_SEED" -runs="$runs")
  local out="$build/$target"
  rm -rf "$out"
  mkdir -p "$out/corpus"
  local corpora=("$build/seeds/$reader" "fuzz/regressions/$reader")
  [[ -d "fuzz/corpus/$reader" ]] && corpora+=("fuzz/corpus/$reader")
  "$build/fuzz_$target" "${budget[@]}" -timeout="$timeout" -rss_limit_mb="$rss" -max_len="$length" \
    -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus" "${corpora[@]}" > "$out/fuzz.log" 2>&1
}

if [[ -n "${FUZZ_SEED:-}" ]]; then
  echo "fuzz: ${#targets[@]} targets, repeatable from seed $FUZZ_SEED, $jobs at once"
else
  echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at once"
fi
declare -A pids
failed=()
for target in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
  run "$target" &
  pids[$target]=$!
done
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    stats=$(grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$build/$target/fuzz.log" | tr '\n' ' ')
    echo "fuzz_$target: no finding ($stats)"
  else
    failed+=("$target")
    tail -n 40 "$build/$target/fuzz.log"
    echo "fuzz_$target: finding; keep the input from $build/$target/ under fuzz/regressions/${target%_validator}/" >&2
  fi
done
(( ${#failed[@]} == 0 )) || { echo "fuzz: findings in ${failed[*]}" >&2; exit 1; }
echo "fuzz: no finding"
