#!/usr/bin/env bash
# tools/rtd-plot end to end.
#   errors: wrong arguments, missing and malformed tables, and a PATH without
#           gnuplot each end with their message, a status and no picture;
#           the messages name the tool as it was called (by its path, from
#           the source tree as tools/rtd-plot, or by the name found in PATH).
#   plot:   the committed run tables give both pictures, the SVG names every
#           curve with its solved/total, and the points drawn are the
#           distributions of the tables (skipped, status 77, without gnuplot).
# Usage: rtd_plot_test.sh errors|plot RTD_PLOT DATA_DIR
set -u
mode=$1
tool=$2
data=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# The tool's path as an extended regex (its messages start with it).
tool_re=$(printf '%s' "$tool" | sed 's/[][\.*^$+?(){}|]/\\&/g')

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

header=$'file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false'

# table NAME LINE...: writes $work/NAME with the given lines.
table() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$work/$name"
}

# expect NAME STATUS PATTERN -- ARGS...: the tool ends with STATUS, its
# standard error matches the extended regex PATTERN, and it leaves no
# picture at $work/out.*. The tool runs as $run_as (default: its path) from
# $run_dir (default: here), with PATH=$tool_path when set.
tool_path=""
run_as=$tool
run_dir=.
expect() {
  local name=$1 status=$2 pattern=$3
  shift 4
  rm -f "$work"/out.*
  local rc
  (cd "$run_dir" && env ${tool_path:+"PATH=$tool_path"} "$run_as" "$@" >"$work/stdout" 2>"$work/stderr")
  rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -Eq -- "$pattern" "$work/stderr"; then
    fail "$name: status $rc (expected $status), stderr:"
    head -c 600 "$work/stderr"
  elif compgen -G "$work/out.*" >/dev/null; then
    fail "$name: left $(echo "$work"/out.*)"
  else
    echo "ok   $name"
  fi
}

errors() {
  local t=$data/rtd-runs.tsv o=$work/out
  : >"$work/empty.tsv"
  table header-only.tsv "$header"
  table no-seconds.tsv $'file\tconfiguration\tseed\tsolved\tflips\tfewest_false' $'a.cnf\tgsat\t1\t1\t5\t0'
  table short.tsv "$header" $'a.cnf\tgsat\t1\t1\t5\t0.1\t0' $'a.cnf\tgsat\t2\t1\t5\t0.1'
  table solved2.tsv "$header" $'a.cnf\tgsat\t1\t2\t5\t0.1\t0'
  table flips.tsv "$header" $'a.cnf\tgsat\t1\t1\t12x\t0.1\t0'
  table seconds.tsv "$header" $'a.cnf\tgsat\t1\t1\t12\t-1\t0'
  table seed.tsv "$header" $'a.cnf\tgsat\tseven\t1\t12\t0.1\t0'
  table left.tsv "$header" $'a.cnf\tgsat\t1\t1\t12\t0.1\t3'
  table noconf.tsv "$header" $'a.cnf\t\t1\t1\t12\t0.1\t0'
  table twice.tsv $'file\tconfiguration\tseed\tsolved\tflips\tseconds\tfewest_false\tseed'
  expect "no arguments" 2 "^usage: $tool_re \\[--data\\]" --
  expect "no output" 2 'no output given' -- "$t"
  expect "no table" 2 'no table given' -- -o "$o"
  expect "-o without a name" 2 '-o needs a base name' -- "$t" -o
  expect "-o twice" 2 '-o given twice' -- "$t" -o "$o" -o "$o"
  expect "unknown option" 2 'unknown option: --bogus' -- --bogus "$t" -o "$o"
  expect "missing table" 1 "nosuch.tsv: no such file" -- "$work/nosuch.tsv" -o "$o"
  expect "directory as table" 1 ": not a regular file" -- "$work" -o "$o"
  expect "empty table" 1 "empty.tsv: empty" -- "$work/empty.tsv" -o "$o"
  expect "header only" 1 "no runs in the tables" -- "$work/header-only.tsv" -o "$o"
  expect "column missing" 1 'no-seconds.tsv:1: header has no column "seconds"' -- "$work/no-seconds.tsv" -o "$o"
  expect "column twice" 1 'twice.tsv:1: column "seed" appears twice' -- "$work/twice.tsv" -o "$o"
  expect "short row" 1 'short.tsv:3: 6 fields, the header has 7' -- "$work/short.tsv" -o "$o"
  expect "solved not 0/1" 1 'solved2.tsv:2: solved "2"' -- "$work/solved2.tsv" -o "$o"
  expect "flips not a count" 1 'flips.tsv:2: flips "12x"' -- "$work/flips.tsv" -o "$o"
  expect "negative seconds" 1 'seconds.tsv:2: seconds "-1"' -- "$work/seconds.tsv" -o "$o"
  expect "seed not a number" 1 'seed.tsv:2: seed "seven"' -- "$work/seed.tsv" -o "$o"
  expect "solved with false clauses" 1 'left.tsv:2: a solved run with 3 false clauses' -- "$work/left.tsv" -o "$o"
  expect "empty configuration" 1 'noconf.tsv:2: empty configuration' -- "$work/noconf.tsv" -o "$o"
  expect "bad second table" 1 'flips.tsv:2: flips' -- "$t" "$work/flips.tsv" -o "$o"
  expect "no output directory" 1 'nodir: no such directory' -- "$t" -o "$work/nodir/out"

  # A PATH with the tools the script uses, but no gnuplot.
  mkdir "$work/bin"
  local c p
  for c in bash env awk sort mktemp rm sed dirname cat mv wc; do
    p=$(command -v "$c") && ln -s "$p" "$work/bin/$c"
  done
  tool_path=$work/bin
  expect "gnuplot missing" 1 "^$tool_re: gnuplot not found: install Debian's gnuplot-nox\$" -- "$t" -o "$o"
  tool_path=""

  # Named as called: from the source tree by its relative path, through PATH
  # by the name found there (here a link, as the installed gsat-rtd-plot).
  local root=${tool%/*/*}
  run_dir=$root
  run_as=${tool#"$root"/}
  expect "named as called, relative" 2 "^usage: ${run_as//./\\.} \\[--data\\]" --
  expect "named as called, relative, error" 1 "^${run_as//./\\.}: .*nosuch\\.tsv: no such file\$" -- "$work/nosuch.tsv" -o "$o"
  mkdir "$work/installed"
  ln -s "$tool" "$work/installed/gsat-rtd-plot"
  run_dir=.
  run_as=gsat-rtd-plot
  tool_path=$work/installed:$PATH
  expect "named as found in PATH" 2 '^usage: gsat-rtd-plot \[--data\]' --
  expect "named as found in PATH, error" 1 '^gsat-rtd-plot: .*nosuch\.tsv: no such file$' -- "$work/nosuch.tsv" -o "$o"
  if PATH=$tool_path gsat-rtd-plot -h | grep -q '^usage: gsat-rtd-plot \[--data\] TABLE\.\.\. -o OUT$'; then
    echo "ok   help named as found in PATH"
  else
    fail "help named as found in PATH: $(PATH=$tool_path gsat-rtd-plot -h 2>&1 | head -n 1)"
  fi
  tool_path=""
  run_as=$tool
}

# check_curves DAT SOLVED...: DAT holds one block per curve for flips, then
# as many for seconds; block i starts at y 0, rises monotonically in steps of
# 1/total at positive x, and ends at the solved/total of its legend comment.
check_curves() {
  awk -v want="$2" '
    function finish() {
      if (!inblock) return
      if (first_y != 0) bad = bad " " name ": starts at " first_y
      if (points != solved + 2) bad = bad " " name ": " points " points for " solved " solved"
      d = y - solved / total
      if (d > 1e-9 || d < -1e-9) bad = bad " " name ": ends at " y
      inblock = 0
    }
    /^# / {
      finish()
      name = substr($0, 3); n = split(name, w, " ")
      split(w[n - 1], st, "/"); solved = st[1]; total = st[2]
      inblock = 1; points = 0; blocks++
      next
    }
    NF == 2 && inblock {
      if ($1 <= 0) bad = bad " " name ": x " $1
      if (points > 0 && ($1 < x || $2 < y)) bad = bad " " name ": falls at " $1
      x = $1; y = $2; if (points == 0) first_y = y; points++
    }
    END {
      finish()
      if (blocks != 2 * want) bad = bad " " blocks " blocks for " want " curves"
      if (bad != "") { print bad; exit 1 }
    }' "$1"
}

# block DAT INDEX: the points of block INDEX (from 0) on one line, "|" apart.
block() {
  awk -v want="$2" '/^# /{ b++ } NF == 2 && b - 1 == want { s = s (s == "" ? "" : "|") $1 " " $2 } END { print s }' "$1"
}

# picture NAME TABLES LEGENDS: plotting TABLES (";" apart, in DATA_DIR) writes
# both pictures, and the SVG names exactly the curves LEGENDS (";" apart).
picture() {
  local name=$1 legends=$3 ok=1 t args=() expected=()
  IFS=';' read -ra t <<<"$2"
  for f in "${t[@]}"; do args+=("$data/$f"); done
  IFS=';' read -ra expected <<<"$legends"
  rm -f "$work"/out.*
  if ! "$tool" --data "${args[@]}" -o "$work/out" 2>"$work/stderr"; then
    fail "$name: status $?, stderr:"
    cat "$work/stderr"
    return
  fi
  if [ "$(head -c 4 "$work/out.png" | od -An -tx1 | tr -d ' \n')" != 89504e47 ]; then
    fail "$name: out.png is not a PNG"
    ok=0
  fi
  if ! grep -q '<svg' "$work/out.svg"; then
    fail "$name: out.svg is not an SVG"
    ok=0
  fi
  for l in "${expected[@]}"; do
    if ! grep -qF ">$l</text>" "$work/out.svg"; then
      fail "$name: the SVG does not name \"$l\""
      ok=0
    fi
  done
  local named
  named=$(grep -c 'solved</text>' "$work/out.svg")
  if [ "$named" -ne ${#expected[@]} ]; then
    fail "$name: the SVG names $named curves, expected ${#expected[@]}"
    ok=0
  fi
  local bad
  if ! bad=$(check_curves "$work/out.dat" ${#expected[@]}); then
    fail "$name: curves:$bad"
    ok=0
  fi
  [ $ok -eq 1 ] && echo "ok   $name"
}

plot() {
  if ! command -v gnuplot >/dev/null 2>&1; then
    echo "gnuplot is not installed: the pictures are not checked (skipped)"
    exit 77
  fi
  picture "one table" "rtd-runs.tsv" \
    "gsat on uf20-01.cnf: 4/5 solved;walk_sat+0.5 on uf20-01.cnf: 5/5 solved;gsat on uf20-02.cnf: 2/4 solved;walk_sat+0.5 on uf20-02.cnf: 3/4 solved"
  # The second table orders its columns otherwise, adds one, adds a run to a
  # pair of the first, and a file of the same name in another directory (so
  # files are named by their paths).
  picture "two tables pooled" "rtd-runs.tsv;rtd-runs-more.tsv" \
    "gsat on uf20-01.cnf: 5/6 solved;walk_sat+0.5 on uf20-01.cnf: 5/5 solved;gsat on dir/uf20-02.cnf: 2/4 solved;walk_sat+0.5 on dir/uf20-02.cnf: 3/4 solved;gsat on ii8a1.cnf: 1/2 solved;gsat on other/uf20-02.cnf: 0/1 solved"

  # The points of one curve, worked out by hand from the first table: gsat on
  # uf20-01.cnf solved 4 of 5 runs, in 0 (drawn at 1), 35, 120, 410 flips and
  # 0 (drawn at 1e-6), 0.0001, 0.0004, 0.0012 seconds; the axes span whole
  # decades around all runs (flips 0..1000, seconds 0..0.0034).
  "$tool" --data "$data/rtd-runs.tsv" -o "$work/out" 2>"$work/stderr"
  local got want
  got=$(block "$work/out.dat" 0)
  want="1 0|1 0.2|35 0.4|120 0.6|410 0.8|1000 0.8"
  if [ "$got" = "$want" ]; then echo "ok   flips curve"; else fail "flips curve: $got, expected $want"; fi
  got=$(block "$work/out.dat" 4)
  want="1e-06 0|1e-06 0.2|0.0001 0.4|0.0004 0.6|0.0012 0.8|0.01 0.8"
  if [ "$got" = "$want" ]; then echo "ok   seconds curve"; else fail "seconds curve: $got, expected $want"; fi
}

case $mode in
  errors) errors ;;
  plot) plot ;;
  *)
    echo "usage: rtd_plot_test.sh errors|plot RTD_PLOT DATA_DIR" >&2
    exit 2
    ;;
esac
[ $failures -eq 0 ] || {
  echo "$failures failed"
  exit 1
}
