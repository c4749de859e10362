#!/usr/bin/env bash
# Load time and peak memory of weighted MaxSAT files (WCNF) against the CNF
# of the same clauses, loaded as gsat loads them (the engine's file entry,
# through bench/gsat-load-file): a planted 3-SAT formula made by
# gsat-genksat (by default 1,000,000 variables, 4,000,000 clauses: about
# 97 MB and 12,000,000 literal occurrences), the same clauses as WCNF in both
# forms (without a problem line: every other clause hard, `h`, the others
# soft with weights 1 to 100; with `p wcnf N M TOP`: the hard ones of weight
# TOP), each plain, gzip-compressed, and plain on the standard input. The
# files are made in a temporary directory that is deleted at the end; they
# are in the page cache for every run, so this is reading speed, not disk
# speed.
#
# Each round loads every file once, in turn (the forms interleaved), pinned
# to the same CPUs; the table gives the median of the rounds: seconds of the
# load alone, MB/s of text (the decompressed text for gzip), the process's
# peak resident memory and that peak per literal occurrence.
#
# usage: bench/wcnf-load-bench.sh
# environment:
#   BUILD_DIR  build tree holding the programs (default: <project root>/build/release)
#   OLD_BUILD  a second build tree whose gsat-load-file is run alongside, in
#              the same rounds, for a before/after comparison (default: none)
#   VARS, CLAUSES, SEED   the generated formula (default 1000000, 4000000, 1)
#   RUNS       rounds (default 3)
#   CPUS       the CPUs the runs are pinned to (default: the last two allowed)
#   COMMENT_MB a comment line of this many MiB (default 1024; 0: none) between
#              two clauses, plain and gzip-compressed: its load's peak memory
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build/release}
old=${OLD_BUILD:-}
vars=${VARS:-1000000}
clauses=${CLAUSES:-4000000}
seed=${SEED:-1}
runs=${RUNS:-3}
allowed_cpus() {
  sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status | tr ',' '\n' |
    awk -F- '{ hi = (NF > 1) ? $2 : $1; for (c = $1; c <= hi; c++) print c }'
}
cpus=${CPUS:-$(allowed_cpus | tail -n 2 | paste -sd, -)}
comment_mb=${COMMENT_MB:-1024}

gen=$build/bench/gsat-genksat
load=$build/bench/gsat-load-file
for b in "$gen" "$load" ${old:+"$old/bench/gsat-load-file"}; do
  [ -x "$b" ] || { echo "missing $b (build first, or set BUILD_DIR)" >&2; exit 2; }
done
command -v gzip >/dev/null || { echo "missing gzip" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/wcnf-load-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cnf=$tmp/planted.cnf
"$gen" "$vars" "$clauses" 3 "$seed" planted >"$cnf"
# The same clauses as WCNF: clause i hard when i is even.
awk '/^[cp]/ { next } { if (n++ % 2 == 0) print "h " $0; else print 1 + n % 100 " " $0 }' \
  "$cnf" >"$tmp/planted.wcnf"
awk -v v="$vars" -v m="$clauses" 'BEGIN { print "p wcnf " v " " m " 1000" }
  /^[cp]/ { next } { if (n++ % 2 == 0) print "1000 " $0; else print 1 + n % 100 " " $0 }' \
  "$cnf" >"$tmp/planted-p.wcnf"
for f in planted.cnf planted.wcnf planted-p.wcnf; do gzip -c "$tmp/$f" >"$tmp/$f.gz"; done
occurrences=$((3 * clauses))

# name  file  text-bytes  how (file or stdin)
cases=()
for f in planted.cnf planted.wcnf planted-p.wcnf; do
  bytes=$(stat -c %s "$tmp/$f")
  cases+=("$f $tmp/$f $bytes file" "$f.gz $tmp/$f.gz $bytes file" "$f<stdin $tmp/$f $bytes stdin")
done
programs=("new $load")
[ -n "$old" ] && programs+=("old $old/bench/gsat-load-file")

echo "# wcnf-load-bench: $vars variables, $clauses clauses (3-SAT, planted, seed $seed)," \
  "$occurrences occurrences; $runs rounds pinned to CPUs $cpus; $(nproc) CPUs online"
echo "# $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'); files:" \
  "$(for f in planted.cnf planted.wcnf planted-p.wcnf; do printf '%s %s B, ' "$f" "$(stat -c %s "$tmp/$f")"; done)"
raw=$tmp/raw
: >"$raw"
for ((r = 1; r <= runs; r++)); do
  for c in "${cases[@]}"; do
    read -r name file bytes how <<<"$c"
    for p in "${programs[@]}"; do
      read -r tag prog <<<"$p"
      if [ "$how" = stdin ]; then
        out=$(taskset -c "$cpus" "$prog" - <"$file")
      else
        out=$(taskset -c "$cpus" "$prog" "$file")
      fi
      echo "$tag $name $bytes $out" >>"$raw"
    done
  done
done
# raw: tag name bytes seconds kind vars clauses peakKB
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-4s %-22s %5s %9s %8s %9s %7s\n' build input kind seconds MB/s peak-MB B/occ
for p in "${programs[@]}"; do
  read -r tag _ <<<"$p"
  for c in "${cases[@]}"; do
    read -r name _ bytes _ <<<"$c"
    rows=$(awk -v t="$tag" -v n="$name" '$1 == t && $2 == n' "$raw")
    kind=$(awk 'NR == 1 { print $5 }' <<<"$rows")
    sec=$(awk '{ print $4 }' <<<"$rows" | median)
    peak=$(awk '{ print $8 }' <<<"$rows" | median)
    awk -v t="$tag" -v n="$name" -v k="$kind" -v s="$sec" -v b="$bytes" -v m="$peak" \
      -v occ="$occurrences" 'BEGIN {
        printf "%-4s %-22s %5s %9.3f %8.1f %9.1f %7.2f\n", t, n, k, s, b / s / 1e6, m / 1024,
          m * 1024 / occ }'
  done
done

if [ "$comment_mb" -gt 0 ]; then
  # A comment line of COMMENT_MB MiB: the reader skips it as it comes.
  long=$tmp/long-comment.wcnf
  { printf 'h 1 -2 0\nc'; head -c "$((comment_mb << 20))" /dev/zero | tr '\0' x; printf '\n5 2 0\n'; } >"$long"
  gzip -1 -c "$long" >"$long.gz"
  rm -f "$cnf" "$tmp"/planted*
  echo "# a comment line of $comment_mb MiB between two clauses: seconds kind variables clauses peak-KB"
  for p in "${programs[@]}"; do
    read -r tag prog <<<"$p"
    for f in "$long" "$long.gz"; do
      printf '%-4s %-22s ' "$tag" "$(basename "$f")"
      taskset -c "$cpus" "$prog" "$f" || echo "(failed: status $?)"
    done
  done
fi
