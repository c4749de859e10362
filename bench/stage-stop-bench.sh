#!/usr/bin/env bash
# How soon gsat ends after its time limit or a SIGTERM, in each stage of a
# run: reading a large file, decoding it gzip-compressed, a slowly fed pipe,
# simplification and the workers' set-up, and the weighted (MaxSAT) path.
#
#   bench/stage-stop-bench.sh > bench/results/stage-stop.txt
#
# The inputs (made when absent, under DATA: each written to a temporary name,
# then moved into place):
#   planted3-5m-20m.cnf      `gsat-genksat 5000000 20000000 3 1 planted` (537 MB)
#   planted3-5m-20m.cnf.gz   the same, `gzip -1`
#   planted3-1m-4m.cnf       `gsat-genksat 1000000 4000000 3 1 planted`
#   planted3-1m-4m-soft.wcnf its clauses hard, and a soft unit clause -v of
#                            weight 1 per variable v
# Per case, bench/stage_stop.py times the stages with --flips=1, then stops
# runs at 0.2, 0.5 and 2 s and in the middle of each stage (by --time-limit,
# then by SIGTERM), and prints the delay from each to the s line and to the
# process's end; see its header.
#
# environment: BUILD (default build/release), GSAT (default BUILD/gsat),
# DATA (default ../data beside the source tree), CPUS (taskset list, default
# 8-11), MEMORY_KB (address space per run, default 5000000), THREADS (the
# workers of the plain-file cases besides one, default 8), RATE (the pipe's
# bytes per second, default 20000000).
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
GSAT=${GSAT:-$BUILD/gsat}
DATA=${DATA:-$ROOT/../data}
CPUS=${CPUS:-8-11}
MEMORY_KB=${MEMORY_KB:-5000000}
THREADS=${THREADS:-8}
RATE=${RATE:-20000000}
for b in "$GSAT" "$BUILD/bench/gsat-genksat"; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 2; }
done
mkdir -p "$DATA"

# make NAME COMMAND...: runs COMMAND > DATA/NAME unless it exists.
make() {
    local name=$1
    shift
    [ -e "$DATA/$name" ] && return
    "$@" > "$DATA/.$name.tmp.$$"
    mv "$DATA/.$name.tmp.$$" "$DATA/$name"
}
make planted3-5m-20m.cnf "$BUILD/bench/gsat-genksat" 5000000 20000000 3 1 planted
make planted3-5m-20m.cnf.gz gzip -1 -c "$DATA/planted3-5m-20m.cnf"
make planted3-1m-4m.cnf "$BUILD/bench/gsat-genksat" 1000000 4000000 3 1 planted
make planted3-1m-4m-soft.wcnf awk '/^p/ { n = $3; next } /^c/ { next } { print "h " $0 }
    END { for (v = 1; v <= n; v++) print "1 -" v " 0" }' "$DATA/planted3-1m-4m.cnf"

echo "# gsat: $("$GSAT" --version | head -1); CPUs $CPUS; $(date -u +%Y-%m-%dT%H:%MZ);" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc --all) CPUs"
python3 "$ROOT/bench/stage_stop.py" "$GSAT" "$CPUS" "$MEMORY_KB" \
    "plain:file:$DATA/planted3-5m-20m.cnf:1" \
    "plain-t$THREADS:file:$DATA/planted3-5m-20m.cnf:$THREADS" \
    "gzip:file:$DATA/planted3-5m-20m.cnf.gz:1" \
    "pipe:pipe=$RATE:$DATA/planted3-1m-4m.cnf:1" \
    "weighted:file:$DATA/planted3-1m-4m-soft.wcnf:2"
