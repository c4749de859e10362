#!/usr/bin/env bash
# Seeds a scratch corpus for the decoder fuzzer in OUT from the formulas in
# SEEDS (tools/seed-fuzz-corpus.sh's output): each of the smaller ones
# compressed by gzip, xz, bzip2 and zstd (those installed), behind the byte
# that picks the decoder (0 gzip, 1 xz, 2 bzip2, 3 zstd). Nothing of it is
# committed.
# usage: tools/seed-decoder-corpus.sh OUT SEEDS
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: tools/seed-decoder-corpus.sh OUT SEEDS" >&2; exit 2; }
out=$1
seeds=$2
mkdir -p "$out"
tools=(gzip xz bzip2 zstd)
n=0
for f in "$seeds"/*; do
  [ -f "$f" ] && [ "$(stat -c %s "$f")" -le 65536 ] || continue
  for i in 0 1 2 3; do
    tool=${tools[$i]}
    command -v "$tool" >/dev/null 2>&1 || continue
    { printf "\\x0$i"; "$tool" -c <"$f" 2>/dev/null; } >"$out/$tool-$(basename "$f")"
  done
  n=$((n + 1))
  [ $n -lt 40 ] || break
done
