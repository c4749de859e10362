#!/bin/bash
# Tunes the noise of WalkSAT/SKC and WalkSATlm for one clause length on
# generated uniform random k-SAT near the threshold.
#
#   bench/noise-tune.sh K VARS CLAUSES FORMULAS SEEDS "NOISES" [CPUS] > runs.tsv
#
# Generates FORMULAS formulas (gsat-gen3sat seeds 1..FORMULAS), keeps those
# that probSAT solves within 30 s (the others may be unsatisfiable), then runs
# skc and walksatlm with every noise of NOISES and seeds 1..SEEDS (3 s cap),
# each run pinned to one of the CPUS (default "2 3 4 5"), several at a time.
# Writes the rows of gsat-config-run (label: configuration/noise), then, on
# the standard error, their summary by bench/peers_summary.py.
# Environment: BUILD (default build/release), TIME_CAP (default 3).
set -euo pipefail
K=$1 N=$2 M=$3 FORMULAS=$4 SEEDS=$5 NOISES=$6
CPUS=(${7:-2 3 4 5})
BUILD=${BUILD:-build/release}
CAP=${TIME_CAP:-3}
GEN=$BUILD/bench/gsat-gen3sat
RUN=$BUILD/bench/gsat-config-run
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT

kept=()
for ((f = 1; f <= FORMULAS; f++)); do
    file=$DIR/k$K-n$N-m$M-$f.cnf
    "$GEN" "$N" "$M" "$f" "$K" > "$file"
    if "$RUN" "$file" 1 config=probsat time=30 | grep -q $'\tyes\t'; then kept+=("$file"); fi
done
echo "kept ${#kept[@]} of $FORMULAS formulas" >&2

jobs_file=$DIR/jobs
: > "$jobs_file"
for seed in $(seq 1 "$SEEDS"); do
    for file in "${kept[@]}"; do
        for config in skc walksatlm; do
            for noise in $NOISES; do
                echo "$file $seed config=$config noise=$noise label=$config/$noise" >> "$jobs_file"
            done
        done
    done
done

# Job i runs on CPU i mod |CPUS|; one queue per CPU keeps each CPU busy once.
for ((c = 0; c < ${#CPUS[@]}; c++)); do
    awk -v c="$c" -v n="${#CPUS[@]}" 'NR % n == c' "$jobs_file" | while read -r file seed rest; do
        taskset -c "${CPUS[$c]}" "$RUN" "$file" "$seed" $rest time="$CAP"
    done > "$DIR/out.$c" &
done
wait
{ "$RUN" --header; cat "$DIR"/out.* | sed "s|$DIR/||" | sort; } > "$DIR/all.tsv"
cat "$DIR/all.tsv"
python3 "$(dirname "$0")/peers_summary.py" "$DIR/all.tsv" >&2
