#!/usr/bin/env bash
# Time to solution of the portfolio over MPI processes against the thread
# portfolio, eight workers each:
#   t8   gsat-parallel -t 8
#   1x8  mpirun -np 1 gsat-mpi -t 8
#   2x4  mpirun -np 2 gsat-mpi -t 4
#   4x2  mpirun -np 4 gsat-mpi -t 2
# every run with -r SEED -T LIMIT -- SOLVER, on the harder uf250-1065 files
# and the hanoi, par16 and logistics instances, seeds 1..SEEDS. Printed per
# file and configuration: the median process wall time in ms (launch, load,
# search and exit, as a caller sees it; a run without a solution counts with
# the time it took, about LIMIT) and the runs solved. Below the table: per
# configuration, the medians over every (file, seed) pair of the wall time and
# of the search time the program reports ("c real time": the winner's own
# time), and what a run costs without any search (-m -1 on a 20-variable
# formula: launch, load, exit).
#
# usage: bench/mpi-bench.sh [UF250_DIR]   (default: <project root>/../shared/bench/uf250-1065)
# environment:
#   BUILD_DIR   build tree holding the programs (default: <project root>/build/release)
#   OTHERS_DIR  directory holding hanoi/, par16/, logistics/ and uf20-91/ (default: UF250_DIR/..)
#   HARDER      the uf250 files (default: the five that gsat-parallel -t 1 with
#               heuristic 7 took longest on, seeds 1..3, on the machine of the first run)
#   STRUCTURED  the other files, relative to OTHERS_DIR
#   SEEDS       seeds per file (default 3)
#   LIMIT       seconds per run, the programs' -T (default 5)
#   SOLVER      options for every worker (default "--heuristic 7 --flip_max 2000000000")
#   MPIRUN      the launcher (default mpirun)
# The processes are not bound to cores (--bind-to none): mpirun's default for
# one or two processes binds each to a single core, where its threads would
# take turns. Open MPI's transports default to shared memory only
# (OMPI_MCA_btl=self,vader unless set), and its point-to-point layer to ob1
# (OMPI_MCA_pml=ob1 unless set), which spares MPI_Init about 0.2 s of looking
# for network transports. Default running time: about 4 min,
# most of it the runs on hanoi and par16 that reach the limit.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
uf250=${1:-$root/../shared/bench/uf250-1065}
[ -d "$uf250" ] || { echo "missing $uf250" >&2; exit 2; }
uf250=$(cd "$uf250" && pwd)
others=${OTHERS_DIR:-$uf250/..}
others=$(cd "$others" && pwd)
build=${BUILD_DIR:-$root/build/release}
seeds=${SEEDS:-3}
limit=${LIMIT:-5}
solver=${SOLVER:---heuristic 7 --flip_max 2000000000}
mpirun=${MPIRUN:-mpirun}
harder=${HARDER:-uf250-011.cnf uf250-03.cnf uf250-010.cnf uf250-05.cnf uf250-02.cnf}
structured=${STRUCTURED:-hanoi/hanoi4.cnf par16/par16-1-c.cnf logistics/logistics.a.cnf logistics/logistics.b.cnf logistics/logistics.c.cnf logistics/logistics.d.cnf}

par_bin=$build/gsat-parallel
mpi_bin=$build/gsat-mpi
for b in "$par_bin" "$mpi_bin"; do
  [ -x "$b" ] || { echo "missing $b (build first, or set BUILD_DIR)" >&2; exit 2; }
done
command -v "$mpirun" >/dev/null || { echo "no launcher '$mpirun' (set MPIRUN)" >&2; exit 2; }
launch=("$mpirun" --bind-to none)
if [ "$(id -u)" -eq 0 ]; then
  launch+=(--allow-run-as-root)
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
export OMPI_MCA_btl=${OMPI_MCA_btl:-self,vader}
export OMPI_MCA_pml=${OMPI_MCA_pml:-ob1}

files=()
for f in $harder; do files+=("$uf250/$f"); done
for f in $structured; do files+=("$others/$f"); done
for f in "${files[@]}"; do [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }; done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/mpi-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

configs=(t8 1x8 2x4 4x2)
# command CONFIG: the command line of a configuration, without the run's own options.
command_of() {
  case $1 in
    t8) echo "$par_bin -t 8" ;;
    *x*) echo "${launch[*]} -np ${1%x*} $mpi_bin -t ${1#*x}" ;;
  esac
}

# median FILE: the median of the numbers in FILE, one a line ("-" when none).
median() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    printf "%.1f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# run CONFIG FILE SEED: one run; appends its wall time (ms) and reported search
# time (ms) to the configuration's lists, and counts it when solved.
run() {
  local config=$1 file=$2 seed=$3 name t0 t1 ms search
  name=$(basename "$file" .cnf)
  # shellcheck disable=SC2046  # the command and the solver options are words
  t0=${EPOCHREALTIME/./}
  timeout $((limit + 60)) $(command_of "$config") -r "$seed" -T "$limit" -i "$file" -- $solver \
    >"$tmp/out" 2>"$tmp/err" || true
  t1=${EPOCHREALTIME/./}
  ms=$(awk -v d=$((t1 - t0)) 'BEGIN { printf "%.1f", d / 1000 }')
  echo "$ms" >>"$tmp/wall-$config-$name"
  echo "$ms" >>"$tmp/wall-$config"
  search=$(sed -n 's/.*c real time : \([0-9.]*\) seconds.*/\1/p' "$tmp/out" | tail -n 1)
  [ -n "$search" ] && awk -v s="$search" 'BEGIN { printf "%.1f\n", s * 1000 }' >>"$tmp/search-$config"
  if grep -q 's SATISFIABLE' "$tmp/out"; then
    echo 1 >>"$tmp/solved-$config-$name"
  else
    : >>"$tmp/solved-$config-$name"
  fi
}

echo "# mpi-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"):" \
  "$(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg); $("$mpirun" --version 2>/dev/null | head -n 1)"
echo "# programs from $build; seeds 1..$seeds; -T $limit; workers: $solver"
for c in "${configs[@]}"; do echo "#   $c: $(command_of "$c") -r SEED -T $limit -i FILE -- $solver"; done
echo

# The cost of a run without search: a 20-variable formula, no try (-m -1).
small=$others/uf20-91/uf20-01.cnf
for k in 1 2 3 4 5; do
  for c in "${configs[@]}"; do
    t0=${EPOCHREALTIME/./}
    # shellcheck disable=SC2046
    $(command_of "$c") -m -1 -s -i "$small" >/dev/null 2>&1 || true
    t1=${EPOCHREALTIME/./}
    awk -v d=$((t1 - t0)) 'BEGIN { printf "%.1f\n", d / 1000 }' >>"$tmp/launch-$c"
  done
done

for f in "${files[@]}"; do
  for s in $(seq 1 "$seeds"); do
    for c in "${configs[@]}"; do run "$c" "$f" "$s"; done
  done
done

printf '%-18s' "median ms (solved)"
for c in "${configs[@]}"; do printf ' %16s' "$c"; done
echo
for f in "${files[@]}"; do
  name=$(basename "$f" .cnf)
  printf '%-18s' "$name"
  for c in "${configs[@]}"; do
    printf ' %16s' "$(median "$tmp/wall-$c-$name") ($(wc -l <"$tmp/solved-$c-$name")/$seeds)"
  done
  echo
done
echo
pairs=$(( ${#files[@]} * seeds ))
printf '%-34s' "over all $pairs (file, seed) pairs"
for c in "${configs[@]}"; do printf ' %9s' "$c"; done
echo
printf '%-34s' "median wall time, ms"
for c in "${configs[@]}"; do printf ' %9s' "$(median "$tmp/wall-$c")"; done
echo
printf '%-34s' "median search time (reported), ms"
for c in "${configs[@]}"; do printf ' %9s' "$(median "$tmp/search-$c")"; done
echo
printf '%-34s' "runs solved"
for c in "${configs[@]}"; do
  printf ' %9s' "$(cat "$tmp"/solved-"$c"-* | wc -l)/$pairs"
done
echo
printf '%-34s' "run without search (-m -1), ms"
for c in "${configs[@]}"; do printf ' %9s' "$(median "$tmp/launch-$c")"; done
echo
