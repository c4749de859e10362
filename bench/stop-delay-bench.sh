#!/usr/bin/env bash
# How long gsat takes to stop after its time limit or a SIGTERM, per
# strategy, on a large formula.
#
#   bench/stop-delay-bench.sh [STRATEGY...] > delays.tsv
#
# The formula: uniform random 3-SAT with VARS variables at ratio 4.5
# (`gsat-gen3sat VARS 4.5*VARS SEED`: unsatisfiable in practice, so no run
# ends by a solution), written to a temporary directory deleted at the end.
# Per strategy (a configuration row or a heuristic name; default: every
# heuristic and the table's rows):
#   limit   gsat -t 1 --config=S --time-limit=LIMIT -n FILE: the whole
#           process's wall time minus LIMIT (counted from the process start,
#           loading included);
#   sigterm the same without a limit, SIGTERM sent SIGNAL_AT seconds after
#           the start: the time from the signal to the process's end.
# With WCNF (a weighted MaxSAT file), the strategy "weighted" is gsat -t 1
# on that file (its local search beside the CDCL solver, without --config);
# with WCNF and no strategy named, it is the only one. Each run is pinned to
# CPU and capped at CAP seconds (a run that hits the
# cap shows the cap). Output: strategy, limit delay, sigterm delay (seconds),
# and the exit status of the signalled run.
#
# environment: BUILD (default build/release), GSAT (default BUILD/gsat: the
# program measured), VARS (default 1000000), SEED (1), LIMIT (default 6),
# SIGNAL_AT (default 6), CPU (default 3), CAP (default 60).
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
GSAT=${GSAT:-$BUILD/gsat}
VARS=${VARS:-1000000}
SEED=${SEED:-1}
LIMIT=${LIMIT:-6}
SIGNAL_AT=${SIGNAL_AT:-6}
CPU=${CPU:-3}
CAP=${CAP:-60}
STRATEGIES=("$@")
WCNF=${WCNF:-}
[ ${#STRATEGIES[@]} -eq 0 ] && [ -n "$WCNF" ] && STRATEGIES=(weighted)
[ ${#STRATEGIES[@]} -eq 0 ] && STRATEGIES=(first-best random-best distribution random greedy-mix
    walksat gsat-walksat probsat skc novelty+ walksatlm ccswt ccswt-restart probsat-best)
for b in "$GSAT" "$BUILD/bench/gsat-gen3sat"; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 2; }
done
DIR=$(mktemp -d "${TMPDIR:-/tmp}/stop-delay.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
FILE=$DIR/random3-$VARS.cnf
if [ "${STRATEGIES[*]}" != weighted ]; then
    "$BUILD/bench/gsat-gen3sat" "$VARS" $((VARS * 9 / 2)) "$SEED" > "$FILE"
fi

printf 'strategy\tlimit delay\tsigterm delay\tsigterm status\n'
for s in "${STRATEGIES[@]}"; do
    args=(--config="$s" -n "$FILE")
    if [ "$s" = weighted ]; then
        [ -n "$WCNF" ] || { echo "weighted needs WCNF" >&2; exit 2; }
        args=(-n "$WCNF")
    fi
    t0=$EPOCHREALTIME
    taskset -c "$CPU" timeout "$CAP" "$GSAT" -t 1 --time-limit="$LIMIT" "${args[@]}" 1 \
        > "$DIR/out" 2>&1 || true
    t1=$EPOCHREALTIME
    limitDelay=$(echo "$t1 - $t0 - $LIMIT" | bc)
    taskset -c "$CPU" timeout "$CAP" "$GSAT" -t 1 "${args[@]}" 1 > "$DIR/out" 2>&1 &
    pid=$!
    t0=$EPOCHREALTIME
    sleep "$SIGNAL_AT"
    # timeout passes SIGTERM on to gsat.
    kill -TERM "$pid"
    t1=$EPOCHREALTIME
    status=0
    wait "$pid" || status=$?
    t2=$EPOCHREALTIME
    printf '%s\t%.3f\t%.3f\t%s\n' "$s" "$limitDelay" "$(echo "$t2 - $t1" | bc)" "$status"
done
