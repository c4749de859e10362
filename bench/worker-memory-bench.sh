#!/usr/bin/env bash
# What each further worker of gsat costs: peak memory and whole-process time
# of `gsat --flips=1 -n -t T FILE` (load, simplification, every worker's set
# up and first scoring pass, one flip) for T in THREADS, on a generated
# planted 3-SAT formula (by default 1,000,000 variables, 4,000,000 clauses:
# about 97 MB, 12,000,000 literal occurrences) and on the files given.
#
#   bench/worker-memory-bench.sh [FILE...] > worker-memory.tsv
#
# Every file is read once first, so that the runs find it in the page cache.
# The runs are interleaved: each repeat runs every program with every thread
# count in turn, in a rotating order; all of them on the same CPUs.
# Output: one row per run (program, file, occurrences, threads, repeat,
# seconds, peak KB: "Maximum resident set size" of /usr/bin/time), then per
# program, file and thread count, as lines starting with '#': the median
# seconds and peak, the file's megabytes per second, and the bytes per
# literal occurrence of each further worker, (peak(T) - peak(1)) / (T - 1) /
# occurrences.
#
# environment: BUILD (default build/release), GSATS (the programs measured,
# separated by spaces; default BUILD/gsat), THREADS (default "1 2 4 8 15"),
# REPEATS (default 3), CPUS (taskset list, default every CPU allowed), VARS
# and CLAUSES (the generated formula; VARS=0 generates none), MEMORY (KB for
# ulimit -v of each run, default 5000000).
set -euo pipefail
export LC_ALL=C
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
read -r -a PROGRAMS <<< "${GSATS:-$BUILD/gsat}"
read -r -a COUNTS <<< "${THREADS:-1 2 4 8 15}"
REPEATS=${REPEATS:-3}
CPUS=${CPUS:-$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status)}
VARS=${VARS:-1000000}
CLAUSES=${CLAUSES:-4000000}
MEMORY=${MEMORY:-5000000}
for b in "${PROGRAMS[@]}" /usr/bin/time; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 2; }
done
DIR=$(mktemp -d "${TMPDIR:-/tmp}/worker-memory.XXXXXX")
trap 'rm -rf "$DIR"' EXIT

FILES=()
if [ "$VARS" != 0 ]; then
    [ -x "$BUILD/bench/gsat-genksat" ] || { echo "missing $BUILD/bench/gsat-genksat" >&2; exit 2; }
    "$BUILD/bench/gsat-genksat" "$VARS" "$CLAUSES" 3 1 planted > "$DIR/planted3.cnf"
    FILES+=("$DIR/planted3.cnf")
fi
FILES+=("$@")
[ ${#FILES[@]} -ne 0 ] || { echo "no formula" >&2; exit 2; }

# Literal occurrences of a DIMACS file (which also brings it into the page cache).
occurrences() {
    awk '/^[cp%]/ { next } { for (i = 1; i <= NF; i++) if ($i != 0) n++ } END { print n + 0 }' "$1"
}
declare -A OCC
for f in "${FILES[@]}"; do OCC[$f]=$(occurrences "$f"); done

printf 'program\tfile\toccurrences\tthreads\trepeat\tseconds\tpeak_kb\n'
runs=()
for p in "${PROGRAMS[@]}"; do
    for f in "${FILES[@]}"; do
        for t in "${COUNTS[@]}"; do runs+=("$p|$f|$t"); done
    done
done
for ((r = 1; r <= REPEATS; r++)); do
    n=${#runs[@]}
    for ((i = 0; i < n; i++)); do
        IFS='|' read -r p f t <<< "${runs[$(((i + r) % n))]}"
        if ! (ulimit -v "$MEMORY"; exec /usr/bin/time -f '%e %M' -o "$DIR/time" \
            taskset -c "$CPUS" "$p" --flips=1 -n -t "$t" "$f" > "$DIR/out" 2>&1); then
            # One flip on a formula it cannot solve: status 0 (unknown) is
            # expected; anything else is reported and the run left out.
            echo "# $p -t $t $f failed: $(tail -n 1 "$DIR/out")" >&2
            continue
        fi
        read -r s kb < <(tail -n 1 "$DIR/time")
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$p" "$(basename "$f")" "${OCC[$f]}" "$t" "$r" "$s" "$kb"
    done
done > "$DIR/rows"
cat "$DIR/rows"

declare -A SIZE
for f in "${FILES[@]}"; do SIZE[$(basename "$f")]=$(stat -c %s "$f"); done
for p in "${PROGRAMS[@]}"; do
    for f in "${FILES[@]}"; do
        b=$(basename "$f")
        awk -F'\t' -v p="$p" -v f="$b" -v size="${SIZE[$b]}" '
            function median(list,   n, a, i, j, x) {
                n = split(list, a, " ")
                for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
                return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
            }
            $1 == p && $2 == f { s[$4] = s[$4] " " $6; m[$4] = m[$4] " " $7; occ = $3; seen[$4] = 1 }
            END {
                for (t in seen) { ms[t] = median(s[t]); mm[t] = median(m[t]) }
                for (t in seen) {
                    per = t > 1 && (1 in seen) ? sprintf("%.2f", (mm[t] - mm[1]) * 1024 / (t - 1) / occ) : "-"
                    printf "# %s %s -t %d: %.2f s, %.1f MB/s, peak %.1f MB, %s bytes per occurrence per further worker\n",
                        p, f, t, ms[t], size / 1e6 / ms[t], mm[t] / 1024, per
                }
            }' "$DIR/rows" | sort -t' ' -k5,5n
    done
done
