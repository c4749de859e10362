#!/bin/bash
# Time to solution of search configurations against the established solvers
# in ../shared/peers (run as black boxes), whole process wall time.
#
#   bench/peers-bench.sh [-t SECONDS] [-s SEEDS] [-p "CPUS"] [-g "CONFIGS"] [-P "PEERS"] FILE... > runs.tsv
#
#   -t  time limit of each run (default 10)
#   -s  seeds 1..SEEDS (default 3)
#   -p  CPUs to pin runs to, one run per CPU at a time (default "2 3 4 5")
#   -g  our configurations, rows of GSAT/Configurations.cpp or auto (default
#       "auto probsat skc novelty+ walksatlm ccswt"); each runs as
#       gsat-config-run (simplification, search, final check); "program" runs
#       the gsat program with its defaults (`gsat FILE SEED`: one worker, as
#       the pinned CPU is the one its affinity mask allows)
#   -P  peers (default "yalsat probsat walksat novelty+ ccanr")
#
# Every (file, seed) pair runs all solvers one after the other on the same
# CPU, in a rotating order, so that they share the machine's state; pairs are
# spread over the CPUs. Peers get the file without SATLIB's "%" end lines
# (yalsat and CCAnr misread them). Output: one tab-separated row per run,
#   file, configuration, seed, solved, flips, seconds, fewest false clauses
# (flips and fewest false as the solver reports them, "-" where it does not;
# seconds of wall time around the process; "unsat" when simplification
# refuted the formula). bench/peers_summary.py turns it into medians and
# ratios. Environment: BUILD (default build/release), PEERS_DIR (default
# ../shared/peers beside the project root).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
PEERS_DIR=${PEERS_DIR:-$ROOT/../shared/peers}
LIMIT=10 SEEDS=3 CPUS="2 3 4 5"
CONFIGS="auto probsat skc novelty+ walksatlm ccswt"
PEERS="yalsat probsat walksat novelty+ ccanr"
while getopts "t:s:p:g:P:" opt; do
    case $opt in
        t) LIMIT=$OPTARG ;;
        s) SEEDS=$OPTARG ;;
        p) CPUS=$OPTARG ;;
        g) CONFIGS=$OPTARG ;;
        P) PEERS=$OPTARG ;;
        *) exit 1 ;;
    esac
done
shift $((OPTIND - 1))
RUN=$BUILD/bench/gsat-config-run
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT


# One run: prints its row. $1 CPU, $2 solver (gsat:CONFIG or a peer), $3 file, $4 seed.
run_one() {
    local cpu=$1 solver=$2 file=$3 seed=$4 plain out t0 t1 status=0 solved flips
    plain=$DIR/plain/$(echo "$file" | tr '/' '_')
    out=$DIR/out.$cpu
    t0=$EPOCHREALTIME
    case $solver in
        gsat:program)
            taskset -c "$cpu" timeout "$LIMIT" "$BUILD/gsat" "$file" "$seed" > "$out" 2>&1 || status=$?
            t1=$EPOCHREALTIME
            solved=$([ "$status" = 10 ] && echo yes || echo no)
            flips=$(sed -n 's/^c flips: \([0-9]*\)$/\1/p' "$out" | tail -1) ;;
        gsat:*)
            taskset -c "$cpu" timeout $((LIMIT + 5)) "$RUN" "$file" "$seed" "config=${solver#gsat:}" \
                time="$LIMIT" > "$out" || status=$?
            t1=$EPOCHREALTIME
            # Our row, with the process's wall time in place of the in-process time.
            awk -F'\t' -v OFS='\t' -v s="$(echo "$t1 - $t0" | bc)" -v f="$file" \
                '{ $1 = f; $2 = "gsat:" $2; $6 = s; print }' "$out"
            return ;;
        yalsat)
            taskset -c "$cpu" timeout "$LIMIT" "$PEERS_DIR/yalsat" -v -n "$plain" "$seed" > "$out" 2>&1 || status=$?
            t1=$EPOCHREALTIME
            solved=$([ "$status" = 10 ] && echo yes || echo no)
            flips=$(sed -n 's/^c \([0-9]*\) flips,.*/\1/p' "$out" | tail -1) ;;
        probsat)
            taskset -c "$cpu" timeout "$LIMIT" "$PEERS_DIR/probSAT" "$plain" "$seed" > "$out" 2>&1 || status=$?
            t1=$EPOCHREALTIME
            solved=$([ "$status" = 10 ] && echo yes || echo no)
            flips=$(sed -n 's/^c numFlips *: *\([0-9]*\).*/\1/p' "$out" | tail -1) ;;
        walksat | novelty+)
            local extra=()
            [ "$solver" = novelty+ ] && extra=(-novelty -plus)
            taskset -c "$cpu" timeout "$LIMIT" "$PEERS_DIR/walksat" -seed "$seed" -numsol 1 \
                -restart 1000000000 -status "${extra[@]}" "$plain" > "$out" 2>&1 || status=$?
            t1=$EPOCHREALTIME
            solved=$(grep -q '^ASSIGNMENT FOUND' "$out" && echo yes || echo no)
            flips=$(sed -n 's/^mean flips until assign = \([0-9]*\).*/\1/p' "$out" | tail -1) ;;
        ccanr)
            taskset -c "$cpu" timeout "$LIMIT" "$PEERS_DIR/CCAnr" "$plain" "$seed" > "$out" 2>&1 || status=$?
            t1=$EPOCHREALTIME
            solved=$(grep -q '^s SATISFIABLE' "$out" && echo yes || echo no)
            flips=$(sed -n 's/^c solveSteps = .* + \([0-9]*\) steps.*/\1/p' "$out" | tail -1) ;;
    esac
    printf '%s\t%s\t%s\t%s\t%s\t%s\t-\n' "$file" "$solver" "$seed" "$solved" "${flips:--}" \
        "$(echo "$t1 - $t0" | bc)"
}

mkdir -p "$DIR/plain"
for file in "$@"; do sed '/^%/,$d' "$file" > "$DIR/plain/$(echo "$file" | tr '/' '_')"; done
solvers=()
for c in $CONFIGS; do solvers+=("gsat:$c"); done
for p in $PEERS; do solvers+=("$p"); done

printf 'file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest false clauses\n'
cpus=($CPUS)
pairs=()
for seed in $(seq 1 "$SEEDS"); do for file in "$@"; do pairs+=("$seed $file"); done; done
for ((c = 0; c < ${#cpus[@]}; c++)); do
    (
        for ((i = c; i < ${#pairs[@]}; i += ${#cpus[@]})); do
            read -r seed file <<< "${pairs[$i]}"
            n=${#solvers[@]}
            for ((j = 0; j < n; j++)); do
                run_one "${cpus[$c]}" "${solvers[$(((i + j) % n))]}" "$file" "$seed"
            done
        done
    ) > "$DIR/rows.$c" &
done
wait
cat "$DIR"/rows.* | sort -t$'\t' -k1,1 -k3,3n -k2,2
