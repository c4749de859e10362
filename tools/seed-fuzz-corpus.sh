#!/usr/bin/env bash
# Seeds the reader fuzzer's corpus: the test data, and the first lines of one
# file per family of a SATLIB benchmark folder (default ../shared/bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/../shared/bench}
out=$root/tests/fuzz/corpus/reader
mkdir -p "$out"
for f in "$root"/tests/data/*.cnf; do
  cp "$f" "$out/data-$(basename "$f")"
done
if [ -d "$bench" ]; then
  for dir in "$bench"/*/; do
    f=$(ls "$dir"*.cnf | head -n 1)
    head -n 12 "$f" > "$out/head-$(basename "$f")"
  done
fi
