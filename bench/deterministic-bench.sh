#!/usr/bin/env bash
# What gsat's deterministic race (--deterministic) costs against the plain
# race: `gsat -t THREADS -n --seed S FILE` with and without --deterministic,
# on the same files and seeds, the two runs of a pair one right after the
# other (in alternating order) and pinned to the same CPUs (taskset -c CPUS),
# so that a change of the machine's load hits both alike. Families:
#   uf250     SATLIB uf250-1065 (../shared/bench/uf250-1065), the first
#             UF_FILES files
#   flat200   SATLIB flat200-479, the first FLAT_FILES files
#   structured  (not among the defaults) SATLIB ais, blocksworld and
#             logistics, whose portfolio is mostly configuration checking
#   planted5  planted 5-SAT, 1000 variables and 20,000 clauses
#             (`gsat-genksat 1000 20000 5 N planted`, N = 1..P5_FILES, as
#             bench/scaling-bench.sh makes its formula), written to OUT
# With REPS above 1 every pair runs REPS times, and the deterministic runs of
# a (file, seed) must agree on their winner, flips and tries (the summary
# counts those that differ: 0 is the only right answer).
#
# Tables (tab-separated, in OUT):
#   runs.tsv     file configuration seed solved flips seconds fewest_false
#                search_seconds winner tries rep (configuration: race or
#                deterministic; seconds: whole-process wall time;
#                search_seconds: gsat's "search time")
#   summary.txt  per family: pairs, median wall seconds of each mode and the
#                ratio of the medians, the median of the per-pair ratios, the
#                same for the search time, and the deterministic disagreements
#
# usage: bench/deterministic-bench.sh
# environment:
#   BUILD_DIR  build tree holding gsat (default: <project root>/build/release)
#   GEN        the generator (default: BUILD_DIR/bench/gsat-genksat)
#   BENCH_DIR  the SATLIB files (default: <project root>/../shared/bench)
#   OUT        directory for the tables (default: a new one under /tmp, printed)
#   CPUS       CPUs of every run, for taskset -c (default 4-7)
#   THREADS    workers (default 4)
#   SEEDS      seeds 1..SEEDS per file (default 5)
#   UF_FILES, FLAT_FILES, P5_FILES  files per family (default 20, 10, 5)
#   REPS       repetitions of every pair (default 2)
#   LIMIT      --time-limit of every run (default 60)
#   FAMILIES   the families to run (default "uf250 flat200 planted5"; also
#              "structured")
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
bench=${BENCH_DIR:-$root/../shared/bench}
cpus=${CPUS:-4-7}
threads=${THREADS:-4}
seeds=${SEEDS:-5}
uf_files=${UF_FILES:-20}
flat_files=${FLAT_FILES:-10}
p5_files=${P5_FILES:-5}
reps=${REPS:-2}
limit=${LIMIT:-60}
families=${FAMILIES:-uf250 flat200 planted5}
out=${OUT:-$(mktemp -d "${TMPDIR:-/tmp}/deterministic-bench.XXXXXX")}
mkdir -p "$out"
gsat=$build/gsat
gen=${GEN:-$build/bench/gsat-genksat}
[ -x "$gsat" ] || { echo "missing $gsat (build first, or set BUILD_DIR)" >&2; exit 2; }
runs=$out/runs.tsv
printf 'file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false\tsearch_seconds\twinner\ttries\trep\n' >"$runs"

# files FAMILY: the files of a family, one a line.
files() {
  case $1 in
    uf250) ls "$bench"/uf250-1065/uf250-0*.cnf | sort -V | head -n "$uf_files" ;;
    flat200) ls "$bench"/flat200-479/flat200-*.cnf | sort -V | head -n "$flat_files" ;;
    structured) ls "$bench"/ais/*.cnf "$bench"/blocksworld/*.cnf "$bench"/logistics/*.cnf ;;
    planted5)
      [ -x "$gen" ] || { echo "missing $gen" >&2; exit 2; }
      for n in $(seq 1 "$p5_files"); do
        f=$out/planted5-1000-20000-$n.cnf
        [ -s "$f" ] || "$gen" 1000 20000 5 "$n" planted >"$f"
        echo "$f"
      done ;;
    *) echo "unknown family $1" >&2; exit 2 ;;
  esac
}

# run FAMILY FILE MODE SEED REP: one pinned gsat run, its row.
run() {
  local family=$1 file=$2 mode=$3 s=$4 rep=$5 t0 t1 status=0 extra=()
  [ "$mode" = deterministic ] && extra=(--deterministic)
  t0=$EPOCHREALTIME
  taskset -c "$cpus" "$gsat" -n -t "$threads" --seed "$s" --time-limit "$limit" "${extra[@]}" \
    "$file" >"$out/o" 2>&1 || status=$?
  t1=$EPOCHREALTIME
  [ "$status" = 10 ] || [ "$status" = 0 ] || { echo "gsat failed ($status) on $file" >&2; cat "$out/o" >&2; exit 1; }
  awk -v fam="$family" -v file="$(basename "$file")" -v mode="$mode" -v seed="$s" -v rep="$rep" \
      -v solved="$([ "$status" = 10 ] && echo 1 || echo 0)" -v t0="$t0" -v t1="$t1" '
    /^c flips: / { flips = $3 }
    /^c tries: / { tries = $3 }
    /^c search time: / { search = $4 }
    /^c winner: worker / { winner = $4; sub(",", "", winner) }
    /^c fewest false clauses: / { ff = $5 }
    END {
      printf "%s/%s\t%s\t%s\t%s\t%s\t%.6f\t%s\t%s\t%s\t%s\t%s\n", fam, file, mode, seed, solved, flips,
        t1 - t0, solved ? 0 : (ff == "" ? "-" : ff), search, winner == "" ? "-" : winner, tries, rep
    }' "$out/o" >>"$runs"
}

echo "# deterministic-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"): $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# gsat -t $threads pinned to CPUs $cpus; seeds 1..$seeds; $reps repetitions; tables in $out"
pair=0
for family in $families; do
  for rep in $(seq 1 "$reps"); do
    while read -r file; do
      for s in $(seq 1 "$seeds"); do
        # Alternating order: neither mode always runs first.
        if [ $((pair % 2)) = 0 ]; then
          run "$family" "$file" race "$s" "$rep"
          run "$family" "$file" deterministic "$s" "$rep"
        else
          run "$family" "$file" deterministic "$s" "$rep"
          run "$family" "$file" race "$s" "$rep"
        fi
        pair=$((pair + 1))
      done
    done < <(files "$family")
  done
done

{
  echo "# load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-10s %6s %8s %8s %6s %10s %9s %9s %6s %10s %9s\n' family pairs "race s" "det s" ratio \
    "pair ratio" "race srch" "det srch" ratio "pair ratio" differing
  for family in $families; do
    awk -F'\t' -v fam="$family" '
      function median(a, n,    i, j, t) {
        for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j > 0 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
        return n == 0 ? 0 : (n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2)
      }
      NR > 1 && index($1, fam "/") == 1 {
        key = $1 "\t" $3 "\t" $11
        if ($2 == "race") { rw[key] = $6; rs[key] = $8 } else { dw[key] = $6; ds[key] = $8 }
        if ($2 == "deterministic") {
          id = $1 "\t" $3; outcome = $4 " " $5 " " $9 " " $10
          if (id in seen && seen[id] != outcome) differ[id] = 1
          seen[id] = outcome
        }
      }
      END {
        n = 0
        for (k in rw) if (k in dw) {
          n++; a[n] = rw[k]; b[n] = dw[k]; r[n] = dw[k] / rw[k]
          c[n] = rs[k]; d[n] = ds[k]; q[n] = (rs[k] > 0) ? ds[k] / rs[k] : 1
        }
        m = 0; for (k in differ) m++
        ma = median(a, n); mb = median(b, n); mc = median(c, n); md = median(d, n)
        printf "%-10s %6d %8.4f %8.4f %6.2f %10.2f %9.4f %9.4f %6.2f %10.2f %9d\n", fam, n, ma, mb, mb / ma,
          median(r, n), mc, md, (mc > 0 ? md / mc : 0), median(q, n), m
      }' "$runs"
  done
} | tee "$out/summary.txt"
