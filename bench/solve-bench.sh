#!/usr/bin/env bash
# Time to solution on the 20 satisfiable SATLIB uf250-1065 files, seeds 1..5:
#  (a) solve_bench: flips and search time in process for heuristics 5, 7 and 8,
#      one long try per run, and the per-file medians of heuristic 7 that pick
#      "the harder half" (the 10 files with the largest median flips);
#  (b) whole-process wall time of
#      gsat-sequential --heuristic 7 --flip_max 2000000000 --seed S -i FILE
#      (loading, set-up, search and exit, as a caller sees it);
#  (c) on the harder half, the portfolio with 4 workers against one worker
#      (gsat-parallel -t 1, and gsat-sequential), in median process wall time.
#
# usage: bench/solve-bench.sh [BENCH_DIR]      (default: <project root>/../shared/bench)
# environment:
#   BUILD_DIR  build tree holding the programs (default: <project root>/build/release)
#   REPEAT     runs of each (file, seed) in (b) and (c); the median is kept (default 3)
#   CPU        the CPU that (a) and (b) are pinned to (default: the last one allowed)
#   CPUS       the CPUs that (c) is pinned to, 4 of them (default: the last four allowed)
#   CAP_MS     solve_bench's time cap per run in ms (default 1000)
#   SKIP_A=1   skip (a); (c) then needs HARDER="uf250-0xx.cnf ..." to be set
# Wall times are taken from bash's EPOCHREALTIME around each run (no process
# is forked to read the clock); a run of /bin/true measured the same way shows
# what starting any process costs on this machine.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/../shared/bench}
build=${BUILD_DIR:-$root/build/release}
repeat=${REPEAT:-3}
# The CPUs this process may run on, one a line (from Cpus_allowed_list).
allowed_cpus() {
  sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status | tr ',' '\n' |
    awk -F- '{ hi = (NF > 1) ? $2 : $1; for (c = $1; c <= hi; c++) print c }'
}
cpu=${CPU:-$(allowed_cpus | tail -n 1)}
cpus=${CPUS:-$(allowed_cpus | tail -n 4 | paste -sd, -)}
cap_ms=${CAP_MS:-1000}

seq_bin=$build/gsat-sequential
par_bin=$build/gsat-parallel
solve_bin=$build/bench/solve_bench
for b in "$seq_bin" "$par_bin" "$solve_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first, or set BUILD_DIR)" >&2; exit 2; }
done
dir=$bench/uf250-1065
[ -d "$dir" ] || { echo "missing $dir" >&2; exit 2; }
dir=$(cd "$dir" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/solve-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

files=()
for k in $(seq 1 20); do files+=("uf250-0$k.cnf"); done

# stats FILE: "median p90" of the numbers in FILE, one a line (median: mean of
# the two middle values for an even count; p90: nearest rank).
stats() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "- -"; exit }
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    r = int(0.9 * NR); if (r < 0.9 * NR) r++; if (r < 1) r = 1
    printf "%.3f %.3f\n", m, v[r] }'
}
median() { stats "$1" | cut -d' ' -f1; }

# timed OUT CMD...: runs CMD with its output in OUT; sets `ms` to its wall time.
timed() {
  local out=$1; shift
  local t0 t1
  t0=${EPOCHREALTIME/./}
  "$@" >"$out" 2>&1 || true
  t1=${EPOCHREALTIME/./}
  ms=$(( t1 - t0 ))
  ms=$(printf '%d.%03d' $(( ms / 1000 )) $(( ms % 1000 )))
}

solved() { grep -q '^s SATISFIABLE' "$1"; }

echo "# solve-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): $(allowed_cpus | wc -l) CPUs allowed, load average $(cut -d' ' -f1-3 /proc/loadavg); repeat $repeat"
echo "# programs from $build; files from $dir"
echo

# (a) -------------------------------------------------------------------------
if [ "${SKIP_A:-0}" != 1 ]; then
  echo "## (a) in process: taskset -c $cpu $solve_bin --cap-ms $cap_ms $bench"
  taskset -c "$cpu" "$solve_bin" --cap-ms "$cap_ms" "$bench" | tee "$tmp/a.txt" || true
  harder=$(sed -n 's/^harder-half: //p' "$tmp/a.txt")
  echo
else
  harder=${HARDER:?set HARDER to the harder half when SKIP_A=1}
fi

# (b) -------------------------------------------------------------------------
taskset -cp "$cpu" $$ >/dev/null
echo "## (b) process wall time, pinned to CPU $cpu:"
echo "##     gsat-sequential --heuristic 7 --flip_max 2000000000 --seed S --time_limit 30 -i FILE"
: >"$tmp/true.txt"
for r in $(seq 1 20); do timed "$tmp/out" /bin/true; echo "$ms" >>"$tmp/true.txt"; done
unsolved=0
for r in $(seq 1 "$repeat"); do
  for f in "${files[@]}"; do
    for s in 1 2 3 4 5; do
      timed "$tmp/out" "$seq_bin" --heuristic 7 --flip_max 2000000000 --seed "$s" --time_limit 30 -i "$dir/$f"
      solved "$tmp/out" || { unsolved=$((unsolved + 1)); echo "unsolved: $f seed $s" >&2; }
      echo "$ms" >>"$tmp/b-$f-$s.txt"
    done
  done
done
: >"$tmp/b.txt"
for f in "${files[@]}"; do for s in 1 2 3 4 5; do median "$tmp/b-$f-$s.txt" >>"$tmp/b.txt"; done; done
read -r b_med b_p90 < <(stats "$tmp/b.txt")
read -r t_med t_p90 < <(stats "$tmp/true.txt")
printf '%-44s %10s %10s\n' "" "median ms" "p90 ms"
printf '%-44s %10s %10s\n' "gsat-sequential h7, 100 (file, seed) pairs" "$b_med" "$b_p90"
printf '%-44s %10s %10s\n' "/bin/true (cost of starting a process)" "$t_med" "$t_p90"
echo "runs without a solution: $unsolved of $((100 * repeat))"
echo

# (c) -------------------------------------------------------------------------
taskset -cp "$cpus" $$ >/dev/null
echo "## (c) harder half, pinned to CPUs $cpus; median process wall time (ms) over seeds 1..5:"
echo "##     seq: gsat-sequential --heuristic 7 --flip_max 2000000000 --seed S --time_limit 30 -i FILE"
echo "##     t1/t4: gsat-parallel -t 1|4 -s -r S -T 30 -i FILE -- --heuristic 7 --flip_max 2000000000"
nh=$(echo $harder | wc -w)
unsolved=0
for r in $(seq 1 "$repeat"); do
  for f in $harder; do
    for s in 1 2 3 4 5; do
      timed "$tmp/out" "$seq_bin" --heuristic 7 --flip_max 2000000000 --seed "$s" --time_limit 30 -i "$dir/$f"
      solved "$tmp/out" || unsolved=$((unsolved + 1)); echo "$ms" >>"$tmp/c-seq-$f-$s.txt"
      for t in 1 4; do
        timed "$tmp/out" "$par_bin" -t "$t" -s -r "$s" -T 30 -i "$dir/$f" -- --heuristic 7 --flip_max 2000000000
        solved "$tmp/out" || unsolved=$((unsolved + 1)); echo "$ms" >>"$tmp/c-t$t-$f-$s.txt"
      done
    done
  done
done
sum() { awk '{ s += $1 } END { printf "%.3f", s }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-16s %10s %10s %10s %10s\n' file seq t1 t4 "t1/t4"
for c in seq t1 t4; do : >"$tmp/c-$c-all.txt"; : >"$tmp/c-$c-files.txt"; done
for f in $harder; do
  row=()
  for c in seq t1 t4; do
    : >"$tmp/c-$c-$f.txt"
    for s in 1 2 3 4 5; do median "$tmp/c-$c-$f-$s.txt" | tee -a "$tmp/c-$c-all.txt" >>"$tmp/c-$c-$f.txt"; done
    m=$(median "$tmp/c-$c-$f.txt"); echo "$m" >>"$tmp/c-$c-files.txt"; row+=("$m")
  done
  printf '%-16s %10s %10s %10s %10s\n' "$f" "${row[@]}" "$(ratio "${row[1]}" "${row[2]}")"
done
med=(); for c in seq t1 t4; do med+=("$(median "$tmp/c-$c-all.txt")"); done
printf '%-16s %10s %10s %10s %10s\n' "median, $((5 * nh)) pairs" "${med[@]}" "$(ratio "${med[1]}" "${med[2]}")"
tot=(); for c in seq t1 t4; do tot+=("$(sum "$tmp/c-$c-files.txt")"); done
printf '%-16s %10s %10s %10s %10s\n' "sum of files" "${tot[@]}" "$(ratio "${tot[1]}" "${tot[2]}")"
echo "runs without a solution: $unsolved of $((15 * nh * repeat))"
echo

# Against the targets ---------------------------------------------------------
echo "## targets"
if [ -f "$tmp/a.txt" ]; then
  awk '$1 == "7" && $2 ~ /\// { printf "h7 median flips (in process): %s (target <= 12000)\n", $3 }' "$tmp/a.txt"
fi
echo "h7 median process wall time: $b_med ms (target <= 8 ms)"
echo "harder half, -t 4 against one worker (-t 1): median of $((5 * nh)) (file, seed) pairs ${med[2]} ms against ${med[1]} ms" \
  "(x$(ratio "${med[1]}" "${med[2]}")); sum of file medians ${tot[2]} ms against ${tot[1]} ms (x$(ratio "${tot[1]}" "${tot[2]}"))"
