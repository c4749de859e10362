#!/usr/bin/env bash
# Seeds a scratch corpus for the reader fuzzer in OUT: the hand-written inputs
# committed in tests/fuzz/corpus/reader, the project's own formulas
# (examples/, tests/data/), small random formulas made by the project's
# generator, and, from the SATLIB set kept beside the project (default
# ../shared/bench; left out with a note when absent), whole the files the
# tests read and the first lines of one file per family. Nothing of it is
# committed: the project holds no copy of a third-party instance.
# With --wcnf, seeds the WCNF reader's fuzzer instead: the hand-written inputs
# in tests/fuzz/corpus/wcnf, small weighted formulas of both forms made at
# run time by gen_wcnf.py of the MaxSAT set kept beside the project (default
# ../shared/bench-maxsat), and that set's small files (edge/, reduced/).
# usage: tools/seed-fuzz-corpus.sh OUT [BENCH_DIR]
#        tools/seed-fuzz-corpus.sh --wcnf OUT [MAXSAT_DIR]
# environment: GENKSAT  the generator (default build/release/bench/gsat-genksat)
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --wcnf ]; then
  shift
  [ $# -ge 1 ] && [ $# -le 2 ] || {
    echo "usage: tools/seed-fuzz-corpus.sh --wcnf OUT [MAXSAT_DIR]" >&2
    exit 2
  }
  out=$1
  maxsat=${2:-$root/../shared/bench-maxsat}
  mkdir -p "$out"
  cp "$root"/tests/fuzz/corpus/wcnf/* "$out/"
  if [ -r "$maxsat/gen_wcnf.py" ] && command -v python3 >/dev/null 2>&1; then
    # N M K SEED [options]: hard and soft clauses, unweighted partial, long soft clauses.
    for shape in "8 20 3 1" "12 40 3 2 --hard 0.3 --wmax 1000000" "6 30 2 3 --wmax 1" \
      "10 25 4 4 --soft-k 3 --hard 0.8" "5 12 3 5 --wmax 9223372036854775807"; do
      name=${shape// /-}
      # shellcheck disable=SC2086
      python3 "$maxsat/gen_wcnf.py" wpms $shape -o "$out/gen-wpms-$name.wcnf"
      # shellcheck disable=SC2086
      python3 "$maxsat/gen_wcnf.py" wpms $shape --old -o "$out/gen-wpms-old-$name.wcnf"
    done
    python3 "$maxsat/gen_wcnf.py" maxcut 8 14 1 -o "$out/gen-maxcut.wcnf"
    python3 "$maxsat/gen_wcnf.py" maxcut 8 14 1 --old -o "$out/gen-maxcut-old.wcnf"
  else
    echo "seed-fuzz-corpus: no gen_wcnf.py in $maxsat (or no python3): no generated formulas" >&2
  fi
  for f in "$maxsat"/edge/*.wcnf "$maxsat"/reduced/*.wcnf; do
    [ "$(stat -c %s "$f")" -le 65536 ] && cp "$f" "$out/data-$(basename "$f")"
  done
  exit 0
fi
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: tools/seed-fuzz-corpus.sh OUT [BENCH_DIR]" >&2; exit 2; }
out=$1
bench=${2:-$root/../shared/bench}
genksat=${GENKSAT:-$root/build/release/bench/gsat-genksat}
mkdir -p "$out"
cp "$root"/tests/fuzz/corpus/reader/* "$out/"
for f in "$root"/examples/*.cnf "$root"/tests/data/*.cnf; do
  cp "$f" "$out/own-$(basename "$f")"
done
if [ -x "$genksat" ]; then
  # VARS CLAUSES LENGTH SEED [planted]: 2-, 3-, 5- and 7-SAT, free and planted.
  for shape in "20 91 3 1" "20 91 3 2 planted" "50 218 3 3" "6 30 2 4" "20 200 5 5 planted" \
    "12 80 7 6"; do
    # shellcheck disable=SC2086
    "$genksat" $shape >"$out/gen-${shape// /-}.cnf"
  done
else
  echo "seed-fuzz-corpus: no generator $genksat (build the release preset): no generated formulas" >&2
fi
if [ -d "$bench" ]; then
  for f in uf20-91/uf20-01.cnf uf20-91/uf20-02.cnf uf20-91/uf20-03.cnf uuf50-218/uuf50-01.cnf \
    ii/ii8a1.cnf; do
    if [ -r "$bench/$f" ]; then cp "$bench/$f" "$out/data-$(basename "$f")"; fi
  done
  for dir in "$bench"/*/; do
    files=("$dir"*.cnf)
    [ ${#files[@]} -gt 0 ] || continue
    head -n 12 "${files[0]}" >"$out/head-$(basename "${files[0]}")"
  done
else
  echo "seed-fuzz-corpus: no benchmark set at $bench: seeded without SATLIB files" >&2
fi
