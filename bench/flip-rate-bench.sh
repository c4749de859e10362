#!/usr/bin/env bash
# Flips per second of gsat's strategies on large formulas, against probSAT
# (run as a black box from PEERS_DIR) in the same run.
#
#   bench/flip-rate-bench.sh [VARS...] > rates.tsv      (default: 400000 1000000)
#
# The formulas: planted random 3-SAT at ratio 4.0, `gsat-genksat VARS
# 4*VARS 3 1 planted`, written to a temporary directory deleted at the end.
# Each solver runs twice per repeat, to LO and to HI flips (gsat -t 1
# --config=C --flips=N, probSAT --runs 1 --maxflips N, seed 1), whole process
# timed, pinned to CPU; its rate is (flips of the HI run - flips of the LO
# run) / (seconds of the HI run - seconds of the LO run), so that loading,
# simplification and the start of the try cancel out and only flips are
# timed. The solvers run interleaved, repeat by repeat, in a rotating order.
# Output: one row per repeat and solver (vars, solver, repeat, lo flips, lo
# seconds, hi flips, hi seconds, flips/s), then per size the median rate of
# each solver and its ratio to probSAT's, as lines starting with '#'.
#
# environment: BUILD (default build/release), GSAT (default BUILD/gsat: the
# program measured), PEERS_DIR (default
# ../shared/peers beside the project root), CPU (default 3), REPEATS
# (default 3), LO and HI (default 200000 and 2200000), CONFIGS (gsat
# configurations, default "ccswt probsat novelty+ skc walksatlm").
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
GSAT=${GSAT:-$BUILD/gsat}
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
CPU=${CPU:-3}
REPEATS=${REPEATS:-3}
LO=${LO:-200000}
HI=${HI:-2200000}
CONFIGS=${CONFIGS:-"ccswt probsat novelty+ skc walksatlm"}
SIZES=("$@")
[ ${#SIZES[@]} -eq 0 ] && SIZES=(400000 1000000)
for b in "$GSAT" "$BUILD/bench/gsat-genksat" "$PEERS_DIR/probSAT"; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 2; }
done
DIR=$(mktemp -d "${TMPDIR:-/tmp}/flip-rate.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

# One run: prints "flips seconds". $1 solver, $2 file, $3 flips.
run_one() {
    local solver=$1 file=$2 flips=$3 t0 t1 n
    t0=$EPOCHREALTIME
    if [ "$solver" = probSAT ]; then
        taskset -c "$CPU" "$PEERS_DIR/probSAT" --runs 1 --maxflips "$flips" "$file" 1 \
            > "$DIR/out" 2>&1 || true
        t1=$EPOCHREALTIME
        n=$(sed -n 's/^c numFlips *: *\([0-9]*\).*/\1/p' "$DIR/out" | tail -1)
    else
        taskset -c "$CPU" "$GSAT" -t 1 --config="$solver" --flips="$flips" -n "$file" 1 \
            > "$DIR/out" 2>&1 || true
        t1=$EPOCHREALTIME
        n=$(sed -n 's/^c flips: \([0-9]*\)$/\1/p' "$DIR/out" | tail -1)
    fi
    echo "${n:-0} $(echo "$t1 - $t0" | bc)"
}

printf 'vars\tsolver\trepeat\tlo flips\tlo seconds\thi flips\thi seconds\tflips/s\n'
solvers=($CONFIGS probSAT)
for vars in "${SIZES[@]}"; do
    file=$DIR/planted3-$vars.cnf
    "$BUILD/bench/gsat-genksat" "$vars" $((4 * vars)) 3 1 planted > "$file"
    rows=$DIR/rows.$vars
    : > "$rows"
    for ((r = 1; r <= REPEATS; r++)); do
        n=${#solvers[@]}
        for ((j = 0; j < n; j++)); do
            s=${solvers[$(((r + j) % n))]}
            read -r f1 t1 <<< "$(run_one "$s" "$file" "$LO")"
            read -r f2 t2 <<< "$(run_one "$s" "$file" "$HI")"
            rate=$(echo "($f2 - $f1) / ($t2 - $t1)" | bc -l)
            printf '%s\t%s\t%s\t%s\t%.3f\t%s\t%.3f\t%.0f\n' "$vars" "$s" "$r" "$f1" "$t1" "$f2" \
                "$t2" "$rate" | tee -a "$rows"
        done
    done
    awk -F'\t' '
        { rate[$2] = rate[$2] " " $8 }
        END {
            for (s in rate) {
                n = split(rate[s], a, " ")
                for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                med[s] = (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
            }
            for (s in med)
                printf "# %s variables: %s median %.0f flips/s, %.3f x probSAT\n", vars, s, med[s], med[s] / med["probSAT"]
        }' vars="$vars" "$rows" | sort
done
