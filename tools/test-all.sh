#!/usr/bin/env bash
# Builds and runs the whole test suite: the release build's tests (the MPI
# ones included), the same under AddressSanitizer and UndefinedBehaviorSanitizer,
# under ThreadSanitizer, and a short run of the fuzzers (the reader's, the WCNF reader's and the
# decoders' corpora seeded at run time by tools/seed-fuzz-corpus.sh and
# tools/seed-decoder-corpus.sh, the options' committed).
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

step "fuzzing from a seeded corpus"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The reader's seeds are made in scratch (its hand-written inputs, generated
# formulas from the release build, the SATLIB set beside the project).
bash tools/seed-fuzz-corpus.sh "$work/seeds-reader"
# The WCNF reader's: its hand-written inputs, formulas of both forms made by
# the MaxSAT set's generator, that set's small files.
bash tools/seed-fuzz-corpus.sh --wcnf "$work/seeds-wcnf"
# The decoders' seeds: those formulas compressed in each format.
bash tools/seed-decoder-corpus.sh "$work/seeds-decoder" "$work/seeds-reader"
bash tools/seed-decoder-corpus.sh "$work/seeds-decoder" "$work/seeds-wcnf"
for target in reader wcnf decoder options; do
  mkdir -p "$work/$target"
  seeds=tests/fuzz/corpus/$target
  if [ "$target" != options ]; then seeds=$work/seeds-$target; fi
  # New inputs go to a scratch folder, the seeds are only read.
  build/fuzz/tests/fuzz/${target}_fuzzer -max_total_time=30 -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 "$work/$target" "$seeds" \
    > "$work/$target.log" 2>&1 || { tail -n 40 "$work/$target.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" || true
done

step "all tests passed"
