#!/usr/bin/env bash
# tools/rtd-plot end to end.
#   errors: wrong arguments, missing and malformed tables, and a PATH without
#           gnuplot each end with their message, a status and no picture;
#           the messages name the tool as it was called (by its path, from
#           the source tree as tools/rtd-plot, or by the name found in PATH).
#   plot:   the committed run tables give both pictures, the SVG names every
#           curve with its solved/total, and the points drawn are the
#           distributions of the tables, their medians, the cutoffs and a
#           fraction axis with room below 0 (skipped, status 77, without
#           gnuplot).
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
  table fliplimit.tsv "$header"$'\tflip_limit' $'a.cnf\tgsat\t1\t1\t12\t0.1\t0\t1e3'
  table timelimit.tsv "$header"$'\ttime_limit' $'a.cnf\tgsat\t1\t1\t12\t0.1\t0\t-2'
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
  table badcost.tsv $'file\tconfiguration\tseed\tseconds\tcost\tbest\toptimum' $'a.wcnf\tmaxsat\t1\t0.1\t1e3\t1\t0'
  expect "weighted cost not a count" 1 'badcost.tsv:2: cost "1e3" is neither a count nor -' -- "$work/badcost.tsv" -o "$o"
  expect "seed not a number" 1 'seed.tsv:2: seed "seven"' -- "$work/seed.tsv" -o "$o"
  expect "solved with false clauses" 1 'left.tsv:2: a solved run with 3 false clauses' -- "$work/left.tsv" -o "$o"
  expect "empty configuration" 1 'noconf.tsv:2: empty configuration' -- "$work/noconf.tsv" -o "$o"
  expect "flip_limit not a count" 1 'fliplimit.tsv:2: flip_limit "1e3" is neither a count nor empty' -- "$work/fliplimit.tsv" -o "$o"
  expect "time_limit negative" 1 'timelimit.tsv:2: time_limit "-2" is neither' -- "$work/timelimit.tsv" -o "$o"
  expect "bad second table" 1 'flips.tsv:2: flips' -- "$t" "$work/flips.tsv" -o "$o"
  expect "no output directory" 1 'nodir: no such directory' -- "$t" -o "$work/nodir/out"

  # No picture or data file replaces a table read (also through a link) or
  # the standard output's file, nor goes into a directory of its name.
  cp "$t" "$work/tab.dat"
  ln -s tab.dat "$work/link.png"
  ln -s stdout "$work/so.svg"
  mkdir "$work/dir.svg"
  expect "data over its table" 1 "cannot write $work/tab\.dat: it is the table $work/tab\.dat, which is read" -- \
    --data "$work/tab.dat" -o "$work/tab"
  expect "picture over a table through a link" 1 "cannot write $work/link\.png: it is the table" -- \
    "$work/tab.dat" -o "$work/link"
  expect "picture over the standard output" 1 "cannot write $work/so\.svg: it is the standard output" -- \
    "$t" -o "$work/so"
  expect "picture named as a directory" 1 "cannot write $work/dir\.svg: it is a directory" -- "$t" -o "$work/dir"
  if cmp -s "$t" "$work/tab.dat" && [ -L "$work/link.png" ]; then
    echo "ok   the table and the link as they were"
  else
    fail "the table or the link was changed"
  fi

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

# Each file is written whole, beside its place then renamed into it: with a
# stand-in for gnuplot (which writes a line to every output it is given), a
# picture replaced is a new file with the old one's mode, a link stays and
# the file it leads to is replaced, nothing temporary is left, and a failed
# drawing leaves the pictures there were as they were.
replace() {
  local t=$data/rtd-runs.tsv dir=$work/replace
  mkdir -p "$dir" "$work/standin"
  printf '%s\n' '#!/bin/sh' \
    "[ -n \"\${STANDIN_FAIL:-}\" ] && exit 1" \
    "sed -n \"s/^set output '\\(.*\\)'\$/\\1/p\" \"\$1\" | while IFS= read -r f; do echo drawn >\"\$f\"; done" \
    >"$work/standin/gnuplot"
  chmod +x "$work/standin/gnuplot"
  echo old >"$dir/p.svg"
  chmod 600 "$dir/p.svg"
  echo old >"$dir/real.png"
  ln -s real.png "$dir/p.png"
  local inode
  inode=$(stat -c %i "$dir/p.svg")
  if ! PATH=$work/standin:$PATH "$tool" --data "$t" -o "$dir/p" 2>"$work/stderr"; then
    fail "replace: status $?: $(head -c 300 "$work/stderr")"
    return
  fi
  same "picture replaced, its mode kept" "$(cat "$dir/p.svg") $(stat -c %a "$dir/p.svg") $([ "$(stat -c %i "$dir/p.svg")" != "$inode" ] && echo new)" "drawn 600 new"
  same "link kept, its file replaced" "$([ -L "$dir/p.png" ] && echo link) $(cat "$dir/real.png")" "link drawn"
  same "data written" "$(head -n 1 "$dir/p.dat")" "# gsat on uf20-01.cnf: 4/5 solved"
  same "nothing temporary left" "$(ls -A "$dir" | tr '\n' ' ')" "p.dat p.png p.svg real.png "
  echo old >"$dir/p.svg"
  STANDIN_FAIL=1 PATH=$work/standin:$PATH "$tool" "$t" -o "$dir/p" 2>/dev/null
  same "a failed drawing leaves the pictures" "$(cat "$dir/p.svg") $(ls -A "$dir" | tr '\n' ' ')" "old p.dat p.png p.svg real.png "
}

# check_curves DAT SOLVED...: DAT holds one block per curve for flips, then
# as many for seconds (then the marks' blocks); block i starts at y 0, rises
# monotonically in steps of 1/total at positive x, and ends at the
# solved/total of its legend comment.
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
    /^# / && !/ solved$/ { finish(); next }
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

# named DAT TITLE: the lines of the block whose comment is "# TITLE", "|" apart.
named() {
  awk -v want="# $2" '/^# /{ inside = ($0 == want) } inside && NF > 0 && !/^# / { s = s (s == "" ? "" : "|") $0 } END { print s }' "$1"
}

# same NAME GOT WANT: one check of a list of points.
same() {
  if [ "$2" = "$3" ]; then echo "ok   $1"; else fail "$1: $2, expected $3"; fi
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
  # decades around all runs (flips 0..1000, seconds 0..0.0034), and a decade
  # more where the cutoff would lie on the frame (1000 flips).
  "$tool" --data "$data/rtd-runs.tsv" -o "$work/out" 2>"$work/stderr"
  same "flips curve" "$(block "$work/out.dat" 0)" "1 0|1 0.2|35 0.4|120 0.6|410 0.8|10000 0.8"
  same "seconds curve" "$(block "$work/out.dat" 4)" "1e-06 0|1e-06 0.2|0.0001 0.4|0.0004 0.6|0.0012 0.8|0.01 0.8"
  # The medians: the run that brings each curve to half of its runs (the 3rd
  # of 5, the 2nd of 4), in legend order.
  same "flips medians" "$(named "$work/out.dat" "medians of the flips curves")" "120 0.5 1|25 0.5 2|640 0.5 3|60 0.5 4"
  same "seconds medians" "$(named "$work/out.dat" "medians of the seconds curves")" \
    "0.0004 0.5 1|0.0001 0.5 2|0.0021 0.5 3|0.0002 0.5 4"
  # The cutoffs: the largest flips and seconds of the four unsolved runs.
  same "flips cutoff" "$(named "$work/out.dat" "cutoff of the flips")" "1000 0|1000 1"
  same "seconds cutoff" "$(named "$work/out.dat" "cutoff of the seconds")" "0.0034 0|0.0034 1"
  same "axes" "$(named "$work/out.dat" "axes: flips, seconds, fraction solved (low high)")" "1 10000|1e-06 0.01|-0.04 1.04"
  local marks
  for marks in ">median</text>" ">cutoff: 1000 flips, 0.0034 s</text>"; do
    if grep -qF "$marks" "$work/out.svg"; then echo "ok   legend $marks"; else fail "the SVG does not name $marks"; fi
  done

  # Pooled with the second table, gsat on other/uf20-02.cnf solved none of
  # its runs: its curves lie along 0 across each axis, inside the frame (the
  # fraction axis starts below 0), and have no median; gsat on ii8a1.cnf
  # reaches half of its 2 runs at the 1st.
  "$tool" --data "$data/rtd-runs.tsv" "$data/rtd-runs-more.tsv" -o "$work/out" 2>"$work/stderr"
  same "unsolved flips curve" "$(block "$work/out.dat" 5)" "1 0|100000 0"
  same "unsolved seconds curve" "$(block "$work/out.dat" 11)" "1e-06 0|0.1 0"
  same "pooled flips medians" "$(named "$work/out.dat" "medians of the flips curves")" \
    "120 0.5 1|25 0.5 2|640 0.5 3|60 0.5 4|2500 0.5 5"
  same "pooled cutoffs" "$(named "$work/out.dat" "cutoff of the flips")|$(named "$work/out.dat" "cutoff of the seconds")" \
    "10000 0|10000 1|0.04 0|0.04 1"
  same "pooled axes" "$(named "$work/out.dat" "axes: flips, seconds, fraction solved (low high)")" "1 100000|1e-06 0.1|-0.04 1.04"

  # Limit columns give the cutoff even where every run solved; an empty one
  # leaves an unsolved run its own budget. Without either, no cutoff: its
  # blocks are empty and the legend has no entry for it. Below half solved,
  # no median.
  table limits.tsv "$header"$'\tflip_limit\ttime_limit' \
    $'a.cnf\tgsat\t1\t1\t40\t0.002\t0\t5000\t0.5' $'a.cnf\tgsat\t2\t1\t70\t0.003\t0\t5000\t0.5'
  "$tool" --data "$work/limits.tsv" -o "$work/out" 2>"$work/stderr"
  same "limit cutoffs" "$(named "$work/out.dat" "cutoff of the flips")|$(named "$work/out.dat" "cutoff of the seconds")" \
    "5000 0|5000 1|0.5 0|0.5 1"
  same "limit axes" "$(named "$work/out.dat" "axes: flips, seconds, fraction solved (low high)")" "10 10000|0.001 1|-0.04 1.04"
  table emptylimit.tsv "$header"$'\tflip_limit' $'a.cnf\tgsat\t1\t0\t300\t0.02\t4\t' $'a.cnf\tgsat\t2\t0\t200\t0.01\t3\t250'
  "$tool" --data "$work/emptylimit.tsv" -o "$work/out" 2>"$work/stderr"
  same "empty limit" "$(named "$work/out.dat" "cutoff of the flips")" "300 0|300 1"
  table fewsolved.tsv "$header" $'a.cnf\tgsat\t1\t1\t40\t0.002\t0' $'a.cnf\tgsat\t2\t0\t70\t0.003\t1' \
    $'a.cnf\tgsat\t3\t0\t90\t0.004\t1' $'b.cnf\tgsat\t1\t1\t50\t0.002\t0'
  "$tool" --data "$work/fewsolved.tsv" -o "$work/out" 2>"$work/stderr"
  same "median only where half solved" "$(named "$work/out.dat" "medians of the flips curves")" "50 0.5 2"
  table solved.tsv "$header" $'a.cnf\tgsat\t1\t1\t40\t0.002\t0'
  "$tool" --data "$work/solved.tsv" -o "$work/out" 2>"$work/stderr"
  same "no cutoff" "$(named "$work/out.dat" "cutoff of the flips")|$(named "$work/out.dat" "cutoff of the seconds")" "|"
  if grep -q '>cutoff' "$work/out.svg"; then fail "no cutoff: the legend names one"; else echo "ok   no cutoff in the legend"; fi

  # A weighted run table: the median over the runs of the best cost so far,
  # from when half of them have a model (run 3 has none: it counts as worse).
  table weighted.tsv $'file\tconfiguration\tseed\tseconds\tcost\tbest\toptimum' \
    $'a.wcnf\tmaxsat\t1\t0.001\t50\t0\t0' $'a.wcnf\tmaxsat\t1\t0.01\t20\t1\t0' \
    $'a.wcnf\tmaxsat\t2\t0.002\t40\t0\t0' $'a.wcnf\tmaxsat\t2\t0.02\t10\t1\t1' \
    $'a.wcnf\tmaxsat\t3\t0.5\t-\t1\t0'
  if "$tool" --data "$work/weighted.tsv" -o "$work/out" 2>"$work/stderr" &&
    grep -qF '>maxsat on a.wcnf: 2/3 runs with a model</text>' "$work/out.svg"; then
    echo "ok   anytime picture"
  else
    fail "anytime picture: $(cat "$work/stderr")"
  fi
  same "anytime curve" "$(block "$work/out.dat" 0)" "0.002 50|0.01 40|0.02 20"
  same "anytime axes" "$(named "$work/out.dat" "axes: seconds, cost (low high)")" "0.001 0.1|18.5 51.5"
}

case $mode in
  errors)
    errors
    replace
    ;;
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
