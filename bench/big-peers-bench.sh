#!/usr/bin/env bash
# Time to solution on big formulas, gsat against the established solvers
# (black boxes, PEERS_DIR), every solver of a (file, seed) pair running at
# the same time so that they share the machine's load and memory traffic:
#   gsat-t1   gsat -t 1 FILE SEED, on one CPU
#   probsat   probSAT FILE SEED, on one CPU
#   yalsat    yalsat -n FILE SEED, on one CPU
#   gsat      gsat FILE SEED with its default threads: one per CPU of MANY
# The single CPUs of ONE take the one-CPU solvers in a rotating order from
# pair to pair. Writes runs.tsv (file solver seed solved seconds user_seconds
# system_seconds peak_kb; seconds: whole-process wall time) in OUT and prints
# the medians per family (the name up to its last '-') and solver, with the
# ratio to the best peer's median.
#
# usage: bench/big-peers-bench.sh FILE...
# environment: BUILD_DIR (default <project root>/build/release), PEERS_DIR
# (default ../peers/bin beside the project root), OUT (default a new
# directory under /tmp), SEEDS (default "1 2 3"), ONE (default "12,13,14"),
# MANY (default "8-11"), LIMIT seconds per run (default 120), MEMORY address
# space cap of every run in KB (default 5000000).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
gsat=${BUILD_DIR:-$root/build/release}/gsat
peers=${PEERS_DIR:-$root/../peers/bin}
[ -x "$gsat" ] || { echo "missing $gsat (build first, or set BUILD_DIR)" >&2; exit 2; }
[ $# -ge 1 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
seeds=${SEEDS:-1 2 3}
IFS=, read -r -a one <<<"${ONE:-12,13,14}"
many=${MANY:-8-11}
limit=${LIMIT:-120}
memory=${MEMORY:-5000000}
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/big-peers-bench.XXXXXX")}
mkdir -p "$out"
runs=$out/runs.tsv
[ -s "$runs" ] || printf 'file\tsolver\tseed\tsolved\tseconds\tuser_seconds\tsystem_seconds\tpeak_kb\n' >"$runs"

# run SOLVER CPUS FILE SEED: one run, its row on the standard output.
run() {
  local solver=$1 set=$2 file=$3 seed=$4 t0 t1 status=0 solved cmd
  case $solver in
    gsat-t1) cmd=("$gsat" -n -t 1 --time-limit "$limit" "$file" "$seed") ;;
    gsat) cmd=("$gsat" -n --time-limit "$limit" "$file" "$seed") ;;
    probsat) cmd=(timeout "$limit" "$peers/probSAT" "$file" "$seed") ;;
    yalsat) cmd=(timeout "$limit" "$peers/yalsat" -n "$file" "$seed") ;;
  esac
  t0=$EPOCHREALTIME
  (ulimit -v "$memory"; taskset -c "$set" /usr/bin/time -o "$out/time.$solver" -f '%U %S %M' \
    "${cmd[@]}" >"$out/o.$solver" 2>&1) || status=$?
  t1=$EPOCHREALTIME
  solved=$([ "$status" = 10 ] && echo 1 || echo 0)
  read -r user sys peak < <(tail -1 "$out/time.$solver")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$solver" "$seed" "$solved" \
    "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')" "$user" "$sys" "$peak"
}

echo "# big-peers-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): one-CPU solvers on ${one[*]}, gsat on $many, load average $(cut -d' ' -f1-3 /proc/loadavg)"
singles=(gsat-t1 probsat yalsat)
i=0
for file in "$@"; do
  for s in $seeds; do
    run gsat "$many" "$file" "$s" >"$out/r.gsat" &
    for ((k = 0; k < ${#singles[@]}; k++)); do
      run "${singles[$k]}" "${one[$(((k + i) % ${#one[@]}))]}" "$file" "$s" >"$out/r.$k" &
    done
    wait
    cat "$out"/r.* >>"$runs"
    rm -f "$out"/r.*
    i=$((i + 1))
  done
done
echo "# load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$runs" <<'EOF'
import collections, math, sys
rows = collections.defaultdict(lambda: collections.defaultdict(list))
for line in list(open(sys.argv[1]))[1:]:
    f, solver, seed, solved, sec, user, _sys, _peak = line.split("\t")
    rows[f.rsplit("-", 1)[0]][solver].append((float(sec) if solved == "1" else math.inf, float(user)))
def median(v):
    v = sorted(v); n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
for fam, solvers in sorted(rows.items()):
    med = {s: median([t for t, _ in v]) for s, v in solvers.items()}
    peer = min(med[s] for s in med if not s.startswith("gsat"))
    print("%s:" % fam)
    for s in sorted(med):
        v = solvers[s]
        print("  %-8s solved %d/%d  median %.3f s  user %.3f s  /best peer %.2f" % (
            s, sum(t < math.inf for t, _ in v), len(v), med[s], median([u for _, u in v]), med[s] / peer))
EOF
