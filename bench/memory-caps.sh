#!/bin/bash
# memory-caps.sh BUILD_DIR [CAPS_MB...]: the programs under caps on their
# address space (ulimit -v), on a generated random 3-SAT formula of 700,000
# variables (about 70 MB of text, from gsat-genksat) and on a formula that
# declares 2,000,000 variables in a few bytes. One row per run: the file,
# the program, the cap, the exit status, what the error names ("answer" for
# a run that printed its s line and no error, "abort" for one killed by a
# signal, "timeout" past 120 s) and whether an s line was printed.
# Not for the sanitizer builds, whose run-times reserve more than any cap.
set -u
build=${1:?usage: memory-caps.sh BUILD_DIR [CAPS_MB...]}
shift
caps=("$@")
[ ${#caps[@]} -eq 0 ] && caps=(30 50 70 90 110 130 160 200 300 400 500 600)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/gsat-genksat" 700000 2940000 3 1 > "$work/random3.cnf"
printf 'p cnf 2000000 4\n1 2 0\n-1 3 0\n2 -3 0\n5 0\n' > "$work/declared.cnf"
programs=(
  "gsat --threads 1 --seed 3 --time-limit 5"
  "gsat --threads 4 --seed 3 --time-limit 5"
  "gsat-sequential --heuristic 9 --seed 3 --witness --time_limit 5 -i"
  "gsat-parallel -t 4 -s -w -r 3 -T 5 -i"
)
printf 'file\tprogram\tcap_mb\tstatus\tstage\ts_line\n'
for file in random3.cnf declared.cnf; do
  for p in "${programs[@]}"; do
    for cap in "${caps[@]}"; do
      # shellcheck disable=SC2086
      (ulimit -v $((cap * 1024)); exec timeout 120 $build/$p "$work/$file") > "$work/out" 2> "$work/err"
      status=$?
      stage=$(grep -aih "error" "$work/out" "$work/err" | head -1 |
        sed -e 's/.*out of memory while //' -e 's/ of [0-9]* variables//' \
            -e 's/.*cannot start worker thread.*/thread refused/' \
            -e 's/^gsat: error: //' -e 's/^STD Error: //')
      [ "$status" -ge 128 ] && stage=abort
      [ "$status" -eq 124 ] && stage=timeout
      s_line=$(grep -c '^s ' "$work/out")
      [ -z "$stage" ] && [ "$s_line" -gt 0 ] && stage=answer
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$file" "$p" "$cap" "$status" "$stage" "$s_line"
    done
  done
done
