#!/usr/bin/env bash
# How the gsat program scales with its workers, against the yardstick of
# independent runs. With every worker on one configuration (--config=CONFIG),
# worker k of `gsat -t T --seed S` makes the search of `gsat -t 1 --seed S+k`,
# so the fastest of the one-worker runs of seeds S..S+T-1 is where T workers
# could at best finish. The T-worker runs take disjoint windows of seeds, so
# that one lucky seed counts once. On FILE, whole-process wall time:
#   one        gsat -t 1 --seed S --config=CONFIG, S = 1..SEEDS x max(THREADS)
#   tT         gsat -t T --seed S --config=CONFIG, S = 1, T + 1, 2T + 1, ...
#              (SEEDS runs)
#   best-of-T  the yardstick: the fastest `one` run of seeds S..S+T-1
#   defaultT   gsat -t T --seed S with its default configurations (different
#              rows, so no yardstick; its speed-up is over default1, when 1
#              is among THREADS)
# Flips: the winner's, as gsat prints them for one worker; for T workers the
# sum over the workers. The summary gives, beside the median of best-of-T,
# the 1 - 0.5^(1/T) quantile of all the one-worker times: the median of the
# fastest of T runs as the whole distribution predicts it.
#
# usage: bench/gsat-scaling.sh FILE
# environment:
#   BUILD_DIR  build tree holding gsat (default: <project root>/build/release)
#   OUT        directory for runs.tsv and summary.txt (default: a new one under /tmp)
#   THREADS    worker counts (default "1 8"); SEEDS runs per count (default 15)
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
limit=${LIMIT:-60}
config=${CONFIG:-probsat}
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/gsat-scaling.XXXXXX")}
mkdir -p "$out"
max_t=0
for t in $threads; do [ "$t" -gt "$max_t" ] && max_t=$t; done
one_seeds=$((seeds * max_t))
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
for i in $(seq 0 $((seeds - 1))); do
  for t in $threads; do
    run "t$t" $((i * t + 1)) -t "$t" --config="$config"
    run "default$t" $((i * t + 1)) -t "$t"
  done
done
for t in $threads; do
  for s in $(seq 1 "$t" $(((seeds - 1) * t + 1))); do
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
quantile() {  # the Q-quantile of the one-worker times, interpolated
  awk -F'\t' 'NR > 1 && $2 == "one" { print $6 }' "$runs" | sort -g | awk -v q="$1" '{ v[NR] = $1 } END {
      x = q * (NR - 1) + 1; i = int(x); f = x - i
      printf "%.4g\n", (i < NR) ? v[i] + f * (v[i + 1] - v[i]) : v[NR] }'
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
  printf '%-8s %7s %9s %12s %6s %11s %6s %9s %9s %11s\n' workers solved "median s" "best-of-T s" ratio \
    "quantile s" ratio "speed-up" "default s" "default up"
  for t in $threads; do
    m=$(median "t$t") d=$(median "default$t") b=$(median "best-of-$t")
    q=$(quantile "$(awk -v t="$t" 'BEGIN { print 1 - 0.5 ^ (1 / t) }')")
    printf '%-8s %7s %9s %12s %6s %11s %6s %9s %9s %11s\n' "$t" "$(solved "t$t")" "$m" "$b" \
      "$(ratio "$m" "$b")" "$q" "$(ratio "$m" "$q")" "$(ratio "$one_median" "$m")" "$d" \
      "$(ratio "$(median default1)" "$d")"
  done
} | tee "$out/summary.txt"
