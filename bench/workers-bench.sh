#!/usr/bin/env bash
# What more workers buy gsat, against the yardstick of independent runs. For
# each FILE and each first seed S (whole-process wall time, gsat -n):
#   t1          gsat -t 1 --seed S, pinned to the first CPU of CPUS
#   tT          gsat -t T --seed S on all of CPUS (T = the CPUs given), its
#               default rows
#   tT:LIST     gsat -t T --seed S --config=LIST (for each LIST of SPREADS:
#               other ways to spread rows over the workers)
#   one:ROW     gsat -t 1 --seed S+k --config=ROW, k = 0..T-1, the T runs at
#               once, one per CPU of CPUS (so they share the machine as the
#               T workers do), for each ROW of ROWS
#   best:ROW    (summary) the fastest of those T runs: what T independent
#               workers of that row could at best do
# The runs of one (file, seed) follow each other, so a change of load hits
# them alike. Writes runs.tsv (file label seed solved flips seconds
# search_seconds first_seed; the one-worker runs of the pair of first seed
# S carry their own seeds S+k) and summary.txt (per family, the name up to its first '-':
# median seconds of each label over the files x seeds, unsolved runs counted
# as never finished, and ratios to t1 and to the best yardstick).
#
# usage: bench/workers-bench.sh FILE...
# environment:
#   BUILD_DIR  build tree holding gsat (default: <project root>/build/release)
#   OUT        directory for the tables (default: a new one under /tmp)
#   CPUS       comma-separated CPU list (default 0,1,2,3,4,5,6,7)
#   SEEDS      first seeds (default "1")
#   ROWS       rows for the one-worker runs (default "probsat"; "" none)
#   SPREADS    space-separated --config lists for tT runs (default none)
#   FEWER      smaller worker counts also run, each on the first CPUs of CPUS
#              (labels t2, t3, ...; default none)
#   BEFORE     another build tree: its gsat runs right after each tT and tN
#              run of FEWER with the same arguments (label before-tT)
#   LIMIT      --time-limit of every run (default 60)
#   ONE_LIMIT  --time-limit of the one-worker runs of ROWS (default LIMIT: a
#              lower one only censors the slow runs, not their fastest)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
gsat=${BUILD_DIR:-$root/build/release}/gsat
[ -x "$gsat" ] || { echo "missing $gsat (build first, or set BUILD_DIR)" >&2; exit 2; }
[ $# -ge 1 ] || { echo "usage: $0 FILE..." >&2; exit 2; }
IFS=, read -r -a cpus <<<"${CPUS:-0,1,2,3,4,5,6,7}"
T=${#cpus[@]}
cpulist=${CPUS:-0,1,2,3,4,5,6,7}
seeds=${SEEDS:-1}
rows=${ROWS-probsat}
spreads=${SPREADS:-}
fewer=${FEWER:-}
before=${BEFORE:-}
limit=${LIMIT:-60}
one_limit=${ONE_LIMIT:-$limit}
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/workers-bench.XXXXXX")}
mkdir -p "$out"
runs=$out/runs.tsv
[ -s "$runs" ] || printf 'file\tlabel\tseed\tsolved\tflips\tseconds\tsearch_seconds\tfirst_seed\n' >"$runs"

# one LABEL SEED FIRST CPUSET TAG ARGS... FILE: one pinned gsat run, its row
# on the standard output.
one() {
  local label=$1 s=$2 first=$3 set=$4 tag=$5 t0 t1 status=0 cap=$limit; shift 5
  [[ $label == one:* ]] && cap=$one_limit
  local file=${*: -1}
  t0=$EPOCHREALTIME
  taskset -c "$set" "$gsat" -n --seed "$s" --time-limit "$cap" "$@" >"$out/o.$tag" 2>&1 || status=$?
  t1=$EPOCHREALTIME
  local flips search
  flips=$(sed -n 's/^c flips: \([0-9]*\)$/\1/p' "$out/o.$tag")
  search=$(sed -n 's/^c search time: \([0-9.]*\) s$/\1/p' "$out/o.$tag")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$label" "$s" \
    "$([ "$status" = 10 ] && echo 1 || echo 0)" "${flips:--}" \
    "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')" "${search:--}" "$first"
}

echo "# workers-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): CPUs $cpulist, load average $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/load.txt"
for file in "$@"; do
  for s in $seeds; do
    one t1 "$s" "$s" "${cpus[0]}" a -t 1 "$file" >>"$runs"
    for t in $T $fewer; do
      set=$(IFS=,; echo "${cpus[*]:0:$t}")
      one "t$t" "$s" "$s" "$set" a -t "$t" "$file" >>"$runs"
      [ -z "$before" ] || gsat=$before/gsat one "before-t$t" "$s" "$s" "$set" a -t "$t" "$file" >>"$runs"
    done
    for sp in $spreads; do
      one "t$T:$sp" "$s" "$s" "$cpulist" a -t "$T" --config="$sp" "$file" >>"$runs"
    done
    for row in $rows; do
      for ((k = 0; k < T; k++)); do
        one "one:$row" $((s + k)) "$s" "${cpus[$k]}" "$k" -t 1 --config="$row" "$file" >"$out/r.$k" &
      done
      wait
      for ((k = 0; k < T; k++)); do cat "$out/r.$k" >>"$runs"; done
    done
  done
done
echo "# load average at the end $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/load.txt"
python3 "$root/bench/workers_summary.py" "$runs" "$T" | tee "$out/summary.txt"
