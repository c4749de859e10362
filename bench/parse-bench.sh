#!/usr/bin/env bash
# Whole-process load speed of gsat on a large planted 3-SAT formula (by
# default 5,000,000 variables, 20,000,000 clauses: about 537 MB), generated
# by gsat-genksat into a temporary directory that is deleted at the end:
#   gsat --flips=1 -n -v FILE     (default threads)
# wall time, file size / wall time, and gsat's own load, simplification and
# search times, for each build given, RUNS times each, builds in turn.
#
# usage: bench/parse-bench.sh [BUILD_DIR...]   (default: <root>/build/release;
#        the first build's bench/gsat-genksat writes the formula)
# environment: VARS, CLAUSES, SEED (default 5000000, 20000000, 1), RUNS (default 2)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/release"
vars=${VARS:-5000000}
clauses=${CLAUSES:-20000000}
seed=${SEED:-1}
runs=${RUNS:-2}
gen=$1/bench/gsat-genksat
[ -x "$gen" ] || { echo "missing $gen" >&2; exit 2; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/parse-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cnf=$tmp/planted-$vars-$clauses.cnf
"$gen" "$vars" "$clauses" 3 "$seed" planted >"$cnf"
bytes=$(stat -c %s "$cnf")
echo "# parse-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# formula: gsat-genksat $vars $clauses 3 $seed planted: $bytes bytes"
printf '%-6s %-4s %10s %8s %10s %10s %10s\n' build run "wall s" "MB/s" "load s" "simpl s" "search s"
for r in $(seq 1 "$runs"); do
  k=0
  for build in "$@"; do
    k=$((k + 1))
    t0=${EPOCHREALTIME/./}
    "$build/gsat" --flips=1 -n -v "$cnf" >"$tmp/out" 2>&1 || true
    t1=${EPOCHREALTIME/./}
    field() { sed -n "s/^c $1: \([0-9.]*\) s$/\1/p" "$tmp/out"; }
    awk -v k="$k" -v r="$r" -v us=$((t1 - t0)) -v b="$bytes" -v l="$(field 'load time')" \
      -v s="$(field 'simplification time')" -v q="$(field 'search time')" \
      'BEGIN { printf "%-6s %-4s %10.2f %8.1f %10s %10s %10s\n", k, r, us / 1e6, b / us, l, s, q }'
  done
done
echo "(builds: $(k=0; for b in "$@"; do k=$((k + 1)); printf '%s=%s ' "$k" "$(basename "$b")"; done))"
