#!/usr/bin/env bash
# Flips per second of the weighted MaxSAT search against the SAT search on
# the same clauses.
#
#   bench/maxsat-rate-bench.sh [VARS...] > rates.tsv      (default: 10000 100000 1000000)
#
# Per size N: a random weighted partial Max-3-SAT formula, `gen_wcnf.py wpms N
# 4N 3 SEED` (half of the clauses hard planted 3-clauses, the others soft
# 2-clauses of weights 1 to 100), and the CNF of the same clauses with the
# weights dropped. Each is searched twice by `gsat -t 1 --flips=N` (seed 1),
# to LO and to LO + FLIPS flips, the whole process timed and pinned to CPUS;
# the rate is FLIPS over the difference of the two times, so that loading
# and what comes before the first flip (the CDCL solver's first second on
# the weighted formula, the search's start) cancel out. The weighted
# formula's run also has its CDCL thread, which is why CPUS holds two CPUs
# by default: the search keeps one to itself. The SAT
# search runs in its default configuration (chosen by the formula's shape)
# and as probSAT (`--config=probsat`, its fastest flips). The three runs are
# interleaved, repeat by repeat, in an order that rotates.
# Output: one row per pair of runs (vars, solver, repeat, seconds to LO,
# seconds to LO + FLIPS, flips/s), then per
# size the median rate of each solver and the SAT rates over the weighted
# one, as lines starting with '#'.
#
# environment: BUILD (default build/release), GSAT (default BUILD/gsat: the
# program measured), BENCH_DIR (default ../shared/bench-maxsat beside the
# project root), GENDIR (where the formulas go and are kept, made unless
# present; default a temporary folder deleted at the end), BEFORE (an older
# gsat: its weighted search joins the runs as maxsat-before, and the ratio
# of the two weighted rates is printed), CPUS (default
# "3,4"), REPEATS (default 3), LO (default 500000), FLIPS (default
# 5000000), SEED (default 9).
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
GSAT=${GSAT:-$BUILD/gsat}
BENCH_DIR=${BENCH_DIR:-$ROOT/../shared/bench-maxsat}
GEN=$BENCH_DIR/gen_wcnf.py
CPUS=${CPUS:-3,4}
REPEATS=${REPEATS:-3}
LO=${LO:-500000}
FLIPS=${FLIPS:-5000000}
SEED=${SEED:-9}
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(10000 100000 1000000)
[ -x "$GSAT" ] || { echo "missing $GSAT" >&2; exit 2; }
[ -f "$GEN" ] || { echo "missing $GEN" >&2; exit 2; }
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/maxsat-rate.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
GENDIR=${GENDIR:-$SCRATCH}
mkdir -p "$GENDIR"

# The formulas of size $1: prints the weighted file's name, then the CNF's.
make_pair() {
    local n=$1 base
    base=$GENDIR/wpms3-$n-$((4 * n))-$SEED
    if [ ! -s "$base.wcnf" ]; then
        python3 "$GEN" wpms "$n" $((4 * n)) 3 "$SEED" -o "$base.wcnf.tmp"
        mv "$base.wcnf.tmp" "$base.wcnf"
    fi
    if [ ! -s "$base.cnf" ]; then
        awk '/^c/ { next }
             { m++; $1 = ""; sub(/^ /, ""); line[m] = $0
               for (i = 1; i < NF; i++) { v = $i < 0 ? -$i : $i; if (v > n) n = v } }
             END { print "p cnf " n " " m; for (i = 1; i <= m; i++) print line[i] }' \
            "$base.wcnf" > "$base.cnf.tmp"
        mv "$base.cnf.tmp" "$base.cnf"
    fi
    echo "$base.wcnf"
    echo "$base.cnf"
}

# One run: prints its wall seconds. $1 program, $2 file, $3 flips, then
# options.
time_one() {
    local program=$1 file=$2 flips=$3 t0 t1
    shift 3
    t0=$EPOCHREALTIME
    taskset -c "$CPUS" "$program" -t 1 "$@" --flips="$flips" -n "$file" 1 > "$SCRATCH/out" 2>&1 || true
    t1=$EPOCHREALTIME
    grep -qx "c flips: $flips" "$SCRATCH/out" ||
        { echo "not $flips flips on $file:" >&2; cat "$SCRATCH/out" >&2; exit 1; }
    echo "$t1 - $t0" | bc
}

# A pair of runs: prints "seconds-to-LO seconds-to-HI flips/s". $1 solver,
# $2 weighted file, $3 CNF file.
run_one() {
    local solver=$1 file args=() program=$GSAT lo hi
    case $solver in
        maxsat) file=$2 ;;
        maxsat-before) file=$2 program=$BEFORE ;;
        sat) file=$3 ;;
        sat-probsat) file=$3 args=(--config=probsat) ;;
    esac
    lo=$(time_one "$program" "$file" "$LO" "${args[@]}")
    hi=$(time_one "$program" "$file" $((LO + FLIPS)) "${args[@]}")
    echo "$lo $hi $(echo "$FLIPS / ($hi - $lo)" | bc)"
}

SOLVERS=(maxsat sat sat-probsat)
if [ -n "${BEFORE:-}" ]; then
    [ -x "$BEFORE" ] || { echo "missing $BEFORE" >&2; exit 2; }
    SOLVERS+=(maxsat-before)
fi
printf 'vars\tsolver\trepeat\tseconds_lo\tseconds_hi\tflips_per_s\n'
for n in "${SIZES[@]}"; do
    mapfile -t pair < <(make_pair "$n")
    : > "$SCRATCH/rows"
    for ((r = 1; r <= REPEATS; ++r)); do
        for ((k = 0; k < ${#SOLVERS[@]}; ++k)); do
            s=${SOLVERS[$(((k + r) % ${#SOLVERS[@]}))]}
            read -r lo hi rate < <(run_one "$s" "${pair[0]}" "${pair[1]}")
            printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$s" "$r" "$lo" "$hi" "$rate" | tee -a "$SCRATCH/rows"
        done
    done
    # Medians and ratios of this size.
    awk -F'\t' '{ rate[$2] = rate[$2] " " $6 }
        function median(list,   a, k, i, j, t) {
            k = split(list, a, " ")
            for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
                if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
            return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
        }
        END {
            m = median(rate["maxsat"])
            for (s in rate) med[s] = median(rate[s])
            printf "# %s variables: maxsat %.0f/s, sat %.0f/s (%.2fx), sat-probsat %.0f/s (%.2fx)\n",
                n, m, med["sat"], med["sat"] / m, med["sat-probsat"], med["sat-probsat"] / m
            if ("maxsat-before" in med)
                printf "# %s variables: maxsat-before %.0f/s, maxsat over it %.2fx\n",
                    n, med["maxsat-before"], m / med["maxsat-before"]
        }' n="$n" "$SCRATCH/rows"
done
