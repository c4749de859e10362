#!/bin/bash
# Weighted MaxSAT: gsat against the established incomplete solvers (run as
# black boxes), the same time per file, every printed model checked.
#
#   bench/maxsat-bench.sh [-t SECONDS] [-s SEEDS] [-p "CPUS"] [-S "SOLVERS"] [-g DIR] [FILE...] > runs.tsv
#
#   -t  time per run (default 10): gsat gets --time-limit, a peer SIGTERM at
#       the limit (and SIGKILL 5 s later if it has not ended)
#   -s  seeds 1..SEEDS (default 1)
#   -p  CPUs (default "2 3 4 5"): one-worker runs take one CPU each, the
#       multi-worker gsat run all of them
#   -S  solvers (default "gsat-t1 nuwls-c satlike3 gsat"): gsat-t1 is
#       `gsat -t 1`; gsat is gsat with its default workers, one per CPU of -p
#       (its affinity mask); a name gsat-t1:OPTIONS runs `gsat -t 1 OPTIONS`
#       (options separated by commas); before-t1 and before run the gsat
#       program named by the environment's BEFORE the same ways (an older
#       build, for a before-and-after table in one run); prog-t1:NAME and
#       prog:NAME run the program NAME of the folder the environment's PROGS
#       names the same ways (several builds in one table); search:KEY=VALUE,... runs one search
#       with those settings (bench/gsat-maxsat-run), for comparisons of settings
#   -g  where the generated formulas go (default: a scratch folder removed at
#       the end); they are made there unless present
#
# Without FILEs: the shared folder's mse/ and reduced/ formulas and the
# generated ones: random weighted partial Max-3-SAT (gen_wcnf.py wpms, half
# hard planted 3-clauses, soft 2-clauses) with 2,000 to 50,000 variables and
# max-cut of random graphs with 500 to 5,000 vertices. The peers read only
# the form with a problem line: they get the file converted by
# `gen_wcnf.py convert FILE --old` (TOP = the soft weights' sum + 1).
#
# The (file, seed) pairs are spread over the CPUs in batches, one pair per
# CPU; each pair runs its one-worker solvers one after another on its CPU, in
# an order that rotates with the pair; then the batch's multi-worker runs
# follow one at a time on all the CPUs. Every output is checked by
# bench/maxsat_score.py: the model's cost is recounted on the original file.
# Output: one tab-separated row per run,
#   file, solver, seed, seconds (wall), exit status, s line, last o cost,
#   model cost recounted, check
# and `bench/maxsat_score.py summary runs.tsv --labels LABELS` gives the
# scores. Environment: BUILD (default build/release), PEERS_DIR (default
# ../peers/maxsat/bin beside the project root), BENCH_DIR (default
# ../shared/bench-maxsat).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
PEERS_DIR=${PEERS_DIR:-$ROOT/../peers/maxsat/bin}
BENCH_DIR=${BENCH_DIR:-$ROOT/../shared/bench-maxsat}
GEN=$BENCH_DIR/gen_wcnf.py
SCORE=$ROOT/bench/maxsat_score.py
LIMIT=10 SEEDS=1 CPUS="2 3 4 5" GENDIR=
SOLVERS="gsat-t1 nuwls-c satlike3 gsat"
while getopts "t:s:p:S:g:" opt; do
    case $opt in
        t) LIMIT=$OPTARG ;;
        s) SEEDS=$OPTARG ;;
        p) CPUS=$OPTARG ;;
        S) SOLVERS=$OPTARG ;;
        g) GENDIR=$OPTARG ;;
        *) exit 1 ;;
    esac
done
shift $((OPTIND - 1))
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
[ -n "$GENDIR" ] || GENDIR=$DIR/generated
mkdir -p "$GENDIR" "$DIR/old"
BENCH_DIR=$(realpath "$BENCH_DIR")
GENDIR=$(realpath "$GENDIR")

# name, then gen_wcnf.py's arguments
GENERATED=(
    "wpms-2000 wpms 2000 8000 3 1"
    "wpms-10000 wpms 10000 40000 3 2"
    "wpms-50000 wpms 50000 200000 3 3"
    "wpms-u-20000 wpms 20000 80000 3 4 --wmax 1"
    "wpms-h3-10000 wpms 10000 50000 3 5 --hard 0.8 --soft-k 1 --wmax 1000"
    "maxcut-500 maxcut 500 2000 6"
    "maxcut-2000 maxcut 2000 8000 7"
    "maxcut-5000 maxcut 5000 20000 8"
)

files=()
for f in "$@"; do files+=("$(realpath "$f")"); done
if [ ${#files[@]} -eq 0 ]; then
    files=("$BENCH_DIR"/mse/*.wcnf "$BENCH_DIR"/reduced/*.wcnf)
    for g in "${GENERATED[@]}"; do
        read -r name args <<< "$g"
        # shellcheck disable=SC2086
        [ -s "$GENDIR/$name.wcnf" ] || python3 "$GEN" $args -o "$GENDIR/$name.wcnf"
        files+=("$GENDIR/$name.wcnf")
    done
fi

# The name a row gives a file: relative to the shared folder, generated/NAME
# for the generated ones.
label() {
    case $1 in
        "$BENCH_DIR"/*) echo "${1#"$BENCH_DIR"/}" ;;
        "$GENDIR"/*) echo "generated/${1#"$GENDIR"/}" ;;
        *) echo "$1" ;;
    esac
}
oldform() { echo "$DIR/old/$(label "$1" | tr '/' '_')"; }
for f in "${files[@]}"; do python3 "$GEN" convert "$f" --old -o "$(oldform "$f")"; done

# One run: prints its row. $1 CPU list, $2 solver, $3 file, $4 seed.
run_one() {
    local cpus=$1 solver=$2 file=$3 seed=$4 out t0 t1 status=0 options=()
    out=$DIR/out.${cpus//,/_}
    t0=$EPOCHREALTIME
    case $solver in
        gsat | gsat-t1 | gsat-t1:* | before | before-t1 | prog:* | prog-t1:*)
            local program=$BUILD/gsat
            [[ $solver == before* ]] && program=$BEFORE
            [[ $solver == prog* ]] && program=$PROGS/${solver#*:}
            [[ $solver == gsat || $solver == before || $solver == prog:* ]] || options=(-t 1)
            if [[ $solver == gsat-t1:* ]]; then
                IFS=, read -r -a extra <<< "${solver#gsat-t1:}"
                options+=("${extra[@]}")
            fi
            taskset -c "$cpus" timeout -k 5 $((LIMIT + 10)) "$program" "${options[@]}" \
                --seed="$seed" --time-limit="$LIMIT" "$file" > "$out" 2>&1 || status=$? ;;
        search:*)
            IFS=, read -r -a options <<< "${solver#search:}"
            taskset -c "$cpus" timeout -k 5 $((LIMIT + 10)) "$BUILD/bench/gsat-maxsat-run" "$file" \
                "$seed" "$LIMIT" "${options[@]}" > "$out" 2>&1 || status=$? ;;
        nuwls-c)
            taskset -c "$cpus" timeout --preserve-status -k 5 "$LIMIT" "$PEERS_DIR/nuwls-c" \
                "$(oldform "$file")" > "$out" 2>&1 || status=$? ;;
        satlike3)
            taskset -c "$cpus" timeout --preserve-status -k 5 "$LIMIT" "$PEERS_DIR/satlike3" \
                "$(oldform "$file")" "$seed" -cpu_time 100000 > "$out" 2>&1 || status=$? ;;
        *)
            echo "unknown solver $solver" >&2
            exit 1 ;;
    esac
    t1=$EPOCHREALTIME
    printf '%s\t%s\t%s\t%.2f\t%s\t%s\n' "$(label "$file")" "$solver" "$seed" \
        "$(echo "$t1 - $t0" | bc)" "$status" "$(python3 "$SCORE" check "$file" "$out")"
}

printf 'file\tsolver\tseed\tseconds\texit\tstatus\treported\tcost\tcheck\n'
cpus=($CPUS)
single=() multi=()
for s in $SOLVERS; do
    if [ "$s" = gsat ] || [ "$s" = before ] || [[ $s == prog:* ]]; then multi+=("$s"); else single+=("$s"); fi
done
pairs=()
for seed in $(seq 1 "$SEEDS"); do for file in "${files[@]}"; do pairs+=("$seed $file"); done; done
all=$(echo "$CPUS" | tr ' ' ',')
for ((b = 0; b < ${#pairs[@]}; b += ${#cpus[@]})); do
    for ((c = 0; c < ${#cpus[@]} && b + c < ${#pairs[@]}; c++)); do
        (
            i=$((b + c))
            read -r seed file <<< "${pairs[$i]}"
            n=${#single[@]}
            for ((j = 0; j < n; j++)); do
                run_one "${cpus[$c]}" "${single[$(((i + j) % n))]}" "$file" "$seed"
            done
        ) > "$DIR/rows.$c" &
    done
    wait
    cat "$DIR"/rows.*
    rm -f "$DIR"/rows.*
    for ((c = 0; c < ${#cpus[@]} && b + c < ${#pairs[@]}; c++)); do
        read -r seed file <<< "${pairs[$((b + c))]}"
        for s in "${multi[@]}"; do run_one "$all" "$s" "$file" "$seed"; done
    done
done
