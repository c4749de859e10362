#!/usr/bin/env bash
# How the portfolio scales with its workers, against the yardstick of
# independent runs: t workers can at best finish when the fastest of t
# one-worker runs would. Worker k of `gsat-parallel -r S` runs exactly the
# tries of `gsat-sequential --seed S+k`, so the fastest of t one-worker runs is
# known for every first seed S from the one-worker runs of seeds S..S+t-1.
#
# Runs, on FILE (default: a planted 5-SAT formula, 1000 variables and 20,000
# clauses, generated with `gsat-genksat 1000 20000 5 1 planted`), with
# SOLVER (default "--heuristic 7 --flip_max 2000000000") for every worker:
#   one-search  bench/seed_flips: flips and in-process search seconds of the
#               one-worker runs of seeds 1..ONE_SEEDS (the problem read once)
#   seq         gsat-sequential -i FILE SOLVER --seed S: whole-process wall time
#   seq-search  the same runs, the search time they print ("c real time")
#   tT          gsat-parallel -i FILE -t T -r S -T LIMIT -- SOLVER, S = 1..SEEDS:
#               whole-process wall time; flips are the winner's (the flips of
#               its one-worker run: the winner's number is read from the
#               result block, so the runs are verbose; with one long try per
#               worker that adds two lines)
#   best-of-T   the yardstick: the fastest `seq` run of seeds S..S+T-1, its
#               flips and wall time
#   winner-of-T the winner of the tT run with first seed S: its flips and the
#               search seconds of its one-worker run (one-search): what the
#               portfolio run would take if its workers never waited for a CPU
# and, with MPI_SEEDS > 0 and gsat-mpi built:
#   mpi2x4      mpirun -np 2 --bind-to none gsat-mpi -t 4 -r S ... (S = 1..MPI_SEEDS)
#   mpi2x4-ob1  the same with `--mca pml ob1` (Open MPI's point-to-point layer
#               chosen, not probed for)
#   t8          (from the runs above when 8 is in THREADS) the same eight workers
# and the start-up costs (startup.tsv): `gsat-parallel -t T -m -1` (load,
# no try) for each T; `mpirun -np 2 /bin/true`, `mpirun -np 2
# bench/mpi_init_only` (MPI_Init and MPI_Finalize only: MPI's own start-up)
# and `gsat-mpi -t 4 -m -1`, each plain and with --mca pml ob1.
#
# Tables (tab-separated, in OUT):
#   runs.tsv     file configuration seed solved flips seconds fewest_false
#                (seconds: whole-process wall time, except one-search and
#                seq-search; fewest_false: 0 for a solved run; a run cut by
#                LIMIT carries the clause count, as its fewest false clauses
#                are not watched)
#   cpu.tsv      configuration seed wall user sys: CPU seconds of each
#                portfolio run (GNU time), to tell the CPU share the workers got
#   startup.tsv  configuration rep seconds
#   summary.txt  per worker count: runs solved, median seconds, the median of
#                the yardstick and the ratio of the two, median flips of the
#                winners and of the yardstick runs, median one-worker search
#                time of the winners, the median CPU share of the runs and the
#                start-up cost (-m -1)
#
# usage: bench/scaling-bench.sh [FILE]
# environment:
#   BUILD_DIR  build tree holding the programs (default: <project root>/build/release)
#   OUT        directory for the tables (default: a new directory under /tmp, printed)
#   THREADS    worker counts (default "1 2 4 8 14")
#   SEEDS      first seeds 1..SEEDS for each worker count (default 15)
#   ONE_SEEDS  one-worker seeds (default 40, raised to cover SEEDS + max(THREADS) - 1)
#   MPI_SEEDS  seeds of the MPI comparison (default 5; 0 skips it)
#   LIMIT      seconds per run (default 60)
#   SOLVER     options for every worker
# The machine's load average is printed with the summary: on a shared machine
# the CPU share (user + sys over wall x workers) tells how much of the
# difference to the yardstick is CPUs taken by others.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
threads=${THREADS:-1 2 4 8 14}
seeds=${SEEDS:-15}
one_seeds=${ONE_SEEDS:-40}
mpi_seeds=${MPI_SEEDS:-5}
limit=${LIMIT:-60}
read -r -a solver <<<"${SOLVER:---heuristic 7 --flip_max 2000000000}"
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/scaling-bench.XXXXXX")}
mkdir -p "$out"

seq_bin=$build/gsat-sequential
par_bin=$build/gsat-parallel
mpi_bin=$build/gsat-mpi
init_bin=$build/bench/mpi_init_only
flips_bin=$build/bench/seed_flips
gen_bin=$build/bench/gsat-genksat
for b in "$seq_bin" "$par_bin" "$flips_bin" "$gen_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first, or set BUILD_DIR)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (Debian's time)" >&2; exit 2; }

max_t=0
for t in $threads; do [ "$t" -gt "$max_t" ] && max_t=$t; done
[ "$one_seeds" -lt $((seeds + max_t - 1)) ] && one_seeds=$((seeds + max_t - 1))

if [ $# -ge 1 ]; then
  file=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
  file=$out/planted5-1000-20000.cnf
  "$gen_bin" 1000 20000 5 1 planted >"$file"
fi
name=$(basename "$file")
nclauses=$(sed -n 's/^p cnf [0-9]* \([0-9]*\).*/\1/p' "$file" | head -n 1)

runs=$out/runs.tsv cpu=$out/cpu.tsv startup=$out/startup.tsv
printf 'file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false\n' >"$runs"
printf 'configuration\tseed\twall\tuser\tsys\n' >"$cpu"
printf 'configuration\trep\tseconds\n' >"$startup"
tmp=$out/tmp
mkdir -p "$tmp"

# timed OUT CMD...: runs CMD under GNU time with its output in OUT; sets
# `wall` (seconds, from bash's clock around it) and `usr`, `sys` (GNU time's).
timed() {
  local o=$1; shift
  local t0 t1
  t0=${EPOCHREALTIME/./}
  /usr/bin/time -f '%U %S' -o "$tmp/time" "$@" >"$o" 2>&1 || true
  t1=${EPOCHREALTIME/./}
  wall=$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.6f", d / 1e6 }')
  read -r usr sys < <(tail -n 1 "$tmp/time")
}
solved() { grep -aq 'SATISFIABLE' "$1" && ! grep -aq 'NOT FOUND' "$1"; }
# The global number of the winner in a verbose result block ("c [thread: K]...").
winner() { sed 's/\x1b\[[0-9;]*m//g' "$1" | sed -n 's/^c \[thread: *\([0-9]*\)\].*/\1/p' | tail -n 1; }

echo "# scaling-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# file $file; solver ${solver[*]}; tables in $out"

# One worker, in process: flips (exact per seed) and search seconds.
"$flips_bin" 1 "$one_seeds" -i "$file" "${solver[@]}" --time_limit "$limit" >"$tmp/one.txt"
declare -A flips onesec
while IFS=$'\t' read -r _ s ok f secs _; do
  flips[$s]=$f
  onesec[$s]=$secs
  printf '%s\tone-search\t%s\t%s\t%s\t%s\t%s\n' "$name" "$s" "$ok" "$f" "$secs" \
    "$([ "$ok" = 1 ] && echo 0 || echo "$nclauses")" >>"$runs"
done <"$tmp/one.txt"

# One worker, whole process.
declare -A seqwall
for s in $(seq 1 "$one_seeds"); do
  timed "$tmp/o" "$seq_bin" -i "$file" "${solver[@]}" --seed "$s" --time_limit "$limit"
  ok=0; solved "$tmp/o" && ok=1
  ff=$([ $ok = 1 ] && echo 0 || echo "$nclauses")
  seqwall[$s]=$wall
  search=$(sed -n 's/^c real time : \([0-9.]*\).*/\1/p' "$tmp/o")
  printf '%s\tseq\t%s\t%s\t%s\t%s\t%s\n' "$name" "$s" "$ok" "${flips[$s]}" "$wall" "$ff" >>"$runs"
  printf '%s\tseq-search\t%s\t%s\t%s\t%s\t%s\n' "$name" "$s" "$ok" "${flips[$s]}" "$search" "$ff" >>"$runs"
done

# portfolio CONFIG SEED CMD...: one portfolio run, its row and CPU line; the
# winner's seed is kept in winners[CONFIG:SEED].
declare -A winners
portfolio() {
  local config=$1 s=$2; shift 2
  timed "$tmp/o" "$@"
  local ok=0 f=0 k
  if solved "$tmp/o"; then
    ok=1
    k=$(winner "$tmp/o")
    f=${flips[$((s + k))]:-}
    winners[$config:$s]=$((s + k))
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$config" "$s" "$ok" "$f" "$wall" \
    "$([ $ok = 1 ] && echo 0 || echo "$nclauses")" >>"$runs"
  printf '%s\t%s\t%s\t%s\t%s\n' "$config" "$s" "$wall" "$usr" "$sys" >>"$cpu"
}

# Threads, interleaved by seed so that a change of the machine's load hits
# every worker count alike.
for s in $(seq 1 "$seeds"); do
  for t in $threads; do
    portfolio "t$t" "$s" "$par_bin" -i "$file" -t "$t" -r "$s" -T "$limit" -- "${solver[@]}"
  done
done

# The yardstick, from the whole-process one-worker runs.
for t in $threads; do
  for s in $(seq 1 "$seeds"); do
    best=""
    for k in $(seq 0 $((t - 1))); do
      w=${seqwall[$((s + k))]}
      if [ -z "$best" ] || awk -v a="$w" -v b="${seqwall[$best]}" 'BEGIN { exit !(a < b) }'; then
        best=$((s + k))
      fi
    done
    printf '%s\tbest-of-%s\t%s\t1\t%s\t%s\t0\n' "$name" "$t" "$s" "${flips[$best]}" "${seqwall[$best]}" >>"$runs"
  done
done

# What the winner's own tries take alone, in process: a portfolio run that
# takes longer lost time to its workers sharing CPUs (or to start-up and stop).
for t in $threads; do
  for s in $(seq 1 "$seeds"); do
    w=${winners[t$t:$s]:-}
    [ -n "$w" ] || continue
    printf '%s\twinner-of-%s\t%s\t1\t%s\t%s\t0\n' "$name" "$t" "$s" "${flips[$w]}" "${onesec[$w]}" >>"$runs"
  done
done

# Start-up: what a run costs with no try at all.
for r in 1 2 3 4 5; do
  for t in $threads; do
    timed "$tmp/o" "$par_bin" -i "$file" -t "$t" -r 1 -s -m -1
    printf 't%s-m-1\t%s\t%s\n' "$t" "$r" "$wall" >>"$startup"
  done
done

mpi=0
if [ "$mpi_seeds" -gt 0 ] && [ -x "$mpi_bin" ] && command -v mpirun >/dev/null; then
  mpi=1
  launch=(mpirun --bind-to none -np 2)
  [ "$(id -u)" -eq 0 ] && launch+=(--allow-run-as-root)
  for s in $(seq 1 "$mpi_seeds"); do
    portfolio mpi2x4 "$s" "${launch[@]}" "$mpi_bin" -i "$file" -t 4 -r "$s" -T "$limit" -- "${solver[@]}"
    portfolio mpi2x4-ob1 "$s" "${launch[@]}" --mca pml ob1 "$mpi_bin" -i "$file" -t 4 -r "$s" -T "$limit" -- "${solver[@]}"
    case " $threads " in
      *" 8 "*) ;;
      *) portfolio t8 "$s" "$par_bin" -i "$file" -t 8 -r "$s" -T "$limit" -- "${solver[@]}" ;;
    esac
  done
  for r in 1 2 3 4 5; do
    timed "$tmp/o" "${launch[@]}" /bin/true
    printf 'mpirun-true\t%s\t%s\n' "$r" "$wall" >>"$startup"
    timed "$tmp/o" "${launch[@]}" --mca pml ob1 /bin/true
    printf 'mpirun-true-ob1\t%s\t%s\n' "$r" "$wall" >>"$startup"
    if [ -x "$init_bin" ]; then
      timed "$tmp/o" "${launch[@]}" "$init_bin"
      printf 'mpi-init\t%s\t%s\n' "$r" "$wall" >>"$startup"
      timed "$tmp/o" "${launch[@]}" --mca pml ob1 "$init_bin"
      printf 'mpi-init-ob1\t%s\t%s\n' "$r" "$wall" >>"$startup"
    fi
    timed "$tmp/o" "${launch[@]}" "$mpi_bin" -i "$file" -t 4 -r 1 -s -m -1
    printf 'mpi2x4-m-1\t%s\t%s\n' "$r" "$wall" >>"$startup"
    timed "$tmp/o" "${launch[@]}" --mca pml ob1 "$mpi_bin" -i "$file" -t 4 -r 1 -s -m -1
    printf 'mpi2x4-ob1-m-1\t%s\t%s\n' "$r" "$wall" >>"$startup"
  done
fi
rm -rf "$tmp"

# Summary ---------------------------------------------------------------------
# median CONFIG [COLUMN]: the median of a column (default seconds) of the
# configuration's rows, first seeds 1..LAST only when LAST is given.
median_of() {
  awk -F'\t' -v c="$1" -v col="${2:-6}" -v last="${3:-0}" \
    'NR > 1 && $2 == c && (last == 0 || $3 <= last) { print $col }' "$runs" |
    sort -g | awk '{ v[NR] = $1 } END {
      if (NR == 0) { print "-"; exit }
      printf "%.4g\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
share() {  # median over the runs of (user + sys) / (wall x workers)
  awk -F'\t' -v c="$1" -v w="$2" 'NR > 1 && $1 == c { print ($4 + $5) / ($3 * w) }' "$cpu" |
    sort -g | awk '{ v[NR] = $1 } END {
      if (NR == 0) { print "-"; exit }
      printf "%.2f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
startup_of() {
  awk -F'\t' -v c="$1" 'NR > 1 && $1 == c { print $3 }' "$startup" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } printf "%.4g\n", v[int((NR + 1) / 2)] }'
}
solved_of() {
  awk -F'\t' -v c="$1" 'NR > 1 && $2 == c { n++; s += $4 } END { printf "%d/%d\n", s, n }' "$runs"
}
# How close the one-worker times are to an exponential distribution, whose
# mean is 1.44 times its median and whose 10th percentile is 0.15 of it.
shape_of() {
  awk -F'\t' -v c="$1" 'NR > 1 && $2 == c { print $6 }' "$runs" | sort -g | awk '{ v[NR] = $1; s += $1 } END {
      if (NR < 10) { print "-"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "mean/median %.2f (exponential: 1.44), 10th percentile/median %.2f (0.15)\n", s / NR / m, v[int(NR / 10) + (NR % 10 != 0)] / m }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 == 0 || a == "-" || b == "-") print "-"; else printf "%.2f\n", a / b }'; }

{
  echo "# load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'one worker, %s seeds: median search %s s (in process), %s s printed; whole process %s s; median flips %s\n' \
    "$one_seeds" "$(median_of one-search)" "$(median_of seq-search)" "$(median_of seq)" "$(median_of seq 5)"
  printf 'one worker, whole process: %s\n' "$(shape_of seq)"
  printf '%-8s %8s %10s %12s %8s %10s %10s %10s %8s %10s\n' config solved "median s" "best-of-T s" "ratio" \
    "flips" "best flips" "winner s" "CPU" "start s"
  t1=$(median_of t1)
  for t in $threads; do
    m=$(median_of "t$t")
    y=$(median_of "best-of-$t")
    printf '%-8s %8s %10s %12s %8s %10s %10s %10s %8s %10s\n' "t$t" "$(solved_of "t$t")" "$m" "$y" \
      "$(ratio "$m" "$y")" "$(median_of "t$t" 5)" "$(median_of "best-of-$t" 5)" \
      "$(median_of "winner-of-$t")" "$(share "t$t" "$t")" "$(startup_of "t$t-m-1")"
  done
  for t in $threads; do printf 'speed-up t1/t%s: %s\n' "$t" "$(ratio "$t1" "$(median_of "t$t")")"; done
  if [ "$mpi" = 1 ]; then
    printf 'mpi, first seeds 1..%s: t8 %s s (CPU %s), mpi2x4 %s s (CPU %s), mpi2x4-ob1 %s s (CPU %s); solved %s %s\n' \
      "$mpi_seeds" "$(median_of t8 6 "$mpi_seeds")" "$(share t8 8)" "$(median_of mpi2x4)" "$(share mpi2x4 8)" \
      "$(median_of mpi2x4-ob1)" "$(share mpi2x4-ob1 8)" "$(solved_of mpi2x4)" "$(solved_of mpi2x4-ob1)"
    printf 'start-up (median of 5): mpirun /bin/true %s s (ob1 %s s); MPI_Init only %s s (ob1 %s s); gsat-mpi -m -1 %s s (ob1 %s s)\n' \
      "$(startup_of mpirun-true)" "$(startup_of mpirun-true-ob1)" "$(startup_of mpi-init)" \
      "$(startup_of mpi-init-ob1)" "$(startup_of mpi2x4-m-1)" "$(startup_of mpi2x4-ob1-m-1)"
  fi
} | tee "$out/summary.txt"
