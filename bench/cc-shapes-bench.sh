#!/usr/bin/env bash
# Flips per second of configuration checking (gsat --config=ccswt, one
# worker) against CCAnr (a black box from PEERS_DIR) on the families of
# ../shared/bench, in the same run.
#
#   bench/cc-shapes-bench.sh [-s SEEDS] [-t SECONDS] [-p "CPUS"] [FAMILY...] > runs.tsv
#
#   -s  seeds 1..SEEDS (default 5)
#   -t  time limit of each run (default 5)
#   -p  CPUs to pin runs to, one run per CPU at a time (default "2 3 4 5")
#   FAMILY  folders of the shared set (default: every folder holding
#       satisfiable files: all but uuf* and hanoi, which no run solves)
#
# CCAnr reports its steps only when it solves, and cannot be told to stop
# after a number of steps, so both solvers run every (file, seed) to a
# solution and the whole process is timed, in CPU seconds (perf stat's
# task-clock: on a shared machine a process waiting for its CPU is not
# charged; wall seconds without perf); per family and solver,
# bench/rate_fit.py fits seconds = start + flips / rate over the solved runs
# (least squares), so that the start-up of each process (loading, CCAnr's
# neighbour lists, our simplification) is not counted as flip time. Runs are
# interleaved: each (file, seed) runs both solvers one after the other on
# the same CPU, in alternating order. gsat stopped by the time limit still
# reports its flips, and each (file, seed) also runs it for one flip (solved
# "start"), so that its fit has points at both ends. Output: one
# tab-separated row per run
#   family, file, solver, seed, solved, flips, seconds, search seconds
# (search seconds: gsat's own "search time" line, "-" for CCAnr).
# Environment: BUILD (default build/release), PEERS_DIR (default
# ../shared/peers beside the project root), BENCH_DIR (default ../shared/bench).
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
BENCH_DIR=${BENCH_DIR:-$ROOT/../shared/bench}
SEEDS=5 LIMIT=5 CPUS="2 3 4 5"
while getopts "s:t:p:" opt; do
    case $opt in
        s) SEEDS=$OPTARG ;;
        t) LIMIT=$OPTARG ;;
        p) CPUS=$OPTARG ;;
        *) exit 1 ;;
    esac
done
shift $((OPTIND - 1))
FAMILIES=("$@")
if [ ${#FAMILIES[@]} -eq 0 ]; then
    for d in "$BENCH_DIR"/*/; do
        f=$(basename "$d")
        case $f in uuf* | hanoi) continue ;; esac
        FAMILIES+=("$f")
    done
fi
for b in "$BUILD/gsat" "$PEERS_DIR/CCAnr"; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 2; }
done
DIR=$(mktemp -d "${TMPDIR:-/tmp}/cc-shapes.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

PERF=()
if perf stat -x, -e task-clock -o /dev/null true 2> /dev/null; then PERF=(perf stat -x, -e task-clock); fi

# Seconds of the run whose perf output is $1 (task-clock), else wall $2 to $3.
seconds_of() {
    if [ ${#PERF[@]} -gt 0 ]; then
        awk -F, '$3 == "task-clock" { printf "%.6f", $1 / 1000 }' "$1"
    else
        echo "$3 - $2" | bc
    fi
}

# One run: prints its row. $1 CPU, $2 solver (CCAnr, ccswt or start), $3
# family, $4 file, $5 seed.
run_one() {
    local cpu=$1 solver=$2 family=$3 file=$4 seed=$5 out t0 t1 solved flips search limit=()
    out=$DIR/out.$cpu
    local measure=()
    [ ${#PERF[@]} -gt 0 ] && measure=("${PERF[@]}" -o "$DIR/perf.$cpu" --)
    rm -f "$DIR/perf.$cpu"
    t0=$EPOCHREALTIME
    if [ "$solver" = CCAnr ]; then
        taskset -c "$cpu" timeout "$LIMIT" "${measure[@]}" "$PEERS_DIR/CCAnr" \
            "$DIR/plain/$family/$file" "$seed" > "$out" 2>&1 || true
        t1=$EPOCHREALTIME
        solved=$(grep -q '^s SATISFIABLE' "$out" && echo yes || echo no)
        flips=$(sed -n 's/^c solveSteps = .* + \([0-9]*\) steps.*/\1/p' "$out" | tail -1)
        search=-
    else
        [ "$solver" = start ] && limit=(--flips=1)
        taskset -c "$cpu" timeout $((LIMIT + 5)) "${measure[@]}" "$BUILD/gsat" -t 1 \
            --config=ccswt --time-limit="$LIMIT" "${limit[@]}" -n "$BENCH_DIR/$family/$file" \
            "$seed" > "$out" 2>&1 || true
        t1=$EPOCHREALTIME
        solved=$(grep -q '^s SATISFIABLE' "$out" && echo yes || echo no)
        if [ "$solver" = start ]; then
            solver=ccswt
            solved=start
        fi
        flips=$(sed -n 's/^c flips: \([0-9]*\)$/\1/p' "$out" | tail -1)
        search=$(sed -n 's/^c search time: \([0-9.]*\) s$/\1/p' "$out" | tail -1)
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$family" "$file" "$solver" "$seed" "$solved" \
        "${flips:--}" "$(seconds_of "$DIR/perf.$cpu" "$t0" "$t1")" "${search:--}"
}

pairs=()
for family in "${FAMILIES[@]}"; do
    mkdir -p "$DIR/plain/$family"
    for path in "$BENCH_DIR/$family"/*.cnf; do
        file=$(basename "$path")
        # CCAnr misreads SATLIB's "%" end lines.
        sed '/^%/,$d' "$path" > "$DIR/plain/$family/$file"
        for seed in $(seq 1 "$SEEDS"); do pairs+=("$family $file $seed"); done
    done
done

printf 'family\tfile\tsolver\tseed\tsolved\tflips\tseconds\tsearch seconds\n'
cpus=($CPUS)
for ((c = 0; c < ${#cpus[@]}; c++)); do
    (
        for ((i = c; i < ${#pairs[@]}; i += ${#cpus[@]})); do
            read -r family file seed <<< "${pairs[$i]}"
            if ((i % 2 == 0)); then order=(CCAnr ccswt start); else order=(start ccswt CCAnr); fi
            for s in "${order[@]}"; do run_one "${cpus[$c]}" "$s" "$family" "$file" "$seed"; done
        done
    ) > "$DIR/rows.$c" &
done
wait
cat "$DIR"/rows.* | sort -t$'\t' -k1,1 -k2,2 -k4,4n -k3,3
