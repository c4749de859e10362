#!/usr/bin/env bash
# Builds and runs the whole test suite: the release build's tests (the MPI
# ones included), the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# under ThreadSanitizer, and a short run of the fuzzers from the committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "formatting"
bash tools/check-format.sh

step "release build and tests"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
ctest --preset release -j "$jobs"

step "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

step "ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

step "fuzzing from the committed corpus"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in reader options; do
  mkdir -p "$work/$target"
  # New inputs go to a scratch folder, the committed corpus is only read.
  build/fuzz/tests/fuzz/${target}_fuzzer -max_total_time=30 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 "$work/$target" "tests/fuzz/corpus/$target" \
    > "$work/$target.log" 2>&1 || { tail -n 40 "$work/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" || true
done

step "all tests passed"
