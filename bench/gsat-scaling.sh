#!/usr/bin/env bash
# How the gsat program scales with its workers, against the yardstick of
# independent runs. With every worker on one configuration (--config=CONFIG),
# worker k of `gsat -t T --seed S` makes the search of `gsat -t 1 --seed S+k`,
# so the fastest of the one-worker runs of seeds S..S+T-1 is where T workers
# could at best finish. On FILE, whole-process wall time:
#   one        gsat -t 1 --seed S --config=CONFIG, S = 1..ONE_SEEDS
#   tT         gsat -t T --seed S --config=CONFIG, S = 1..SEEDS
#   best-of-T  the yardstick: the fastest `one` run of seeds S..S+T-1
#   defaultT   gsat -t T --seed S with its default configurations (different
#              rows, so no yardstick: for comparison only)
# Flips: the winner's, as gsat prints them for one worker; for T workers the
# sum over the workers.
#
# usage: bench/gsat-scaling.sh FILE
# environment:
#   BUILD_DIR  build tree holding gsat (default: <project root>/build/release)
#   OUT        directory for runs.tsv and summary.txt (default: a new one under /tmp)
#   THREADS    worker counts (default "1 8"); SEEDS first seeds (default 15);
#   ONE_SEEDS  one-worker seeds (default 40, raised to SEEDS + max(THREADS) - 1)
#   LIMIT      --time-limit of every run (default 60); CONFIG (default probsat)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
gsat=${BUILD_DIR:-$root/build/release}/gsat
[ -x "$gsat" ] || { echo "missing $gsat (build first, or set BUILD_DIR)" >&2; exit 2; }
[ $# -eq 1 ] || { echo "usage: $0 FILE" >&2; exit 2; }
file=$1
threads=${THREADS:-1 8}
seeds=${SEEDS:-15}
one_seeds=${ONE_SEEDS:-40}
limit=${LIMIT:-60}
config=${CONFIG:-probsat}
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/gsat-scaling.XXXXXX")}
mkdir -p "$out"
max_t=0
for t in $threads; do [ "$t" -gt "$max_t" ] && max_t=$t; done
[ "$one_seeds" -lt $((seeds + max_t - 1)) ] && one_seeds=$((seeds + max_t - 1))
name=$(basename "$file")
runs=$out/runs.tsv
printf 'file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false\n' >"$runs"

# run CONFIGURATION SEED ARGS...: one gsat run, its row; sets `wall`.
run() {
  local label=$1 s=$2 t0 t1 status=0; shift 2
  t0=$EPOCHREALTIME
  "$gsat" -n --seed "$s" --time-limit "$limit" "$@" "$file" >"$out/o" 2>&1 || status=$?
  t1=$EPOCHREALTIME
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  local flips ff
  flips=$(sed -n 's/^c flips: \([0-9]*\)$/\1/p' "$out/o")
  ff=$(sed -n 's/^c fewest false clauses: \([0-9]*\).*/\1/p' "$out/o")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$label" "$s" "$([ "$status" = 10 ] && echo 1 || echo 0)" \
    "${flips:--}" "$wall" "$([ "$status" = 10 ] && echo 0 || echo "${ff:--}")" >>"$runs"
}

echo "# gsat-scaling at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# file $file; --config=$config; tables in $out"
declare -A one
for s in $(seq 1 "$one_seeds"); do
  run one "$s" -t 1 --config="$config"
  one[$s]=$wall
done
# Interleaved by seed, so that a change of the machine's load hits every
# worker count alike.
for s in $(seq 1 "$seeds"); do
  for t in $threads; do
    run "t$t" "$s" -t "$t" --config="$config"
    run "default$t" "$s" -t "$t"
  done
done
for t in $threads; do
  for s in $(seq 1 "$seeds"); do
    best=${one[$s]}
    for k in $(seq 1 $((t - 1))); do
      best=$(awk -v a="$best" -v b="${one[$((s + k))]}" 'BEGIN { print (b < a) ? b : a }')
    done
    printf '%s\tbest-of-%s\t%s\t1\t-\t%s\t0\n' "$name" "$t" "$s" "$best" >>"$runs"
  done
done

median() {  # median seconds of a configuration's rows
  awk -F'\t' -v c="$1" 'NR > 1 && $2 == c { print $6 }' "$runs" | sort -g | awk '{ v[NR] = $1 } END {
      if (NR == 0) { print "-"; exit }
      printf "%.4g\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
solved() { awk -F'\t' -v c="$1" 'NR > 1 && $2 == c { n++; s += $4 } END { printf "%d/%d", s, n }' "$runs"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f\n", a / b }'; }
{
  echo "# load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  awk -F'\t' 'NR > 1 && $2 == "one" { print $6 }' "$runs" | sort -g | awk '{ v[NR] = $1; s += $1 } END {
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "one worker, %d seeds: median %.4g s, mean/median %.2f (exponential: 1.44), 10th percentile/median %.2f (0.15)\n",
        NR, m, s / NR / m, v[int(NR / 10) + (NR % 10 != 0)] / m }'
  one_median=$(median one)
  printf '%-10s %8s %10s %12s %7s %10s %10s %12s\n' workers solved "median s" "best-of-T s" ratio \
    "speed-up" "default s" "default up"
  for t in $threads; do
    m=$(median "t$t") d=$(median "default$t")
    printf '%-10s %8s %10s %12s %7s %10s %10s %12s\n' "$t" "$(solved "t$t")" "$m" "$(median "best-of-$t")" \
      "$(ratio "$m" "$(median "best-of-$t")")" "$(ratio "$one_median" "$m")" "$d" "$(ratio "$one_median" "$d")"
  done
} | tee "$out/summary.txt"
