#!/usr/bin/env bash
# gsat --runs feeds tools/rtd-plot: the table it writes is read as it is and
# drawn with one curve per configuration (skipped, status 77, without gnuplot).
# Usage: gsat_runs_plot_test.sh GSAT RTD_PLOT FORMULA
set -u
gsat=$1
tool=$2
formula=$3
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot not found: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gsat" --runs=6 --config=probsat,walksat-skc --flips=1m -q -n --runs-file="$work/runs.tsv" \
  "$formula" >"$work/out" || [ $? -eq 10 ] || { echo "FAIL gsat --runs"; exit 1; }
"$tool" "$work/runs.tsv" -o "$work/rtd" || { echo "FAIL rtd-plot refused gsat's table"; exit 1; }
name=$(basename "$formula")
for curve in "probsat on $name: 6/6 solved" "walksat-skc on $name: 6/6 solved"; do
  grep -qF "$curve" "$work/rtd.svg" || { echo "FAIL no curve '$curve' in the SVG"; exit 1; }
done
[ -s "$work/rtd.png" ] || { echo "FAIL no PNG"; exit 1; }
echo "gsat --runs table drawn by rtd-plot"
