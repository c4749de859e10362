#!/usr/bin/env bash
# The library's time and peak memory against the size of the variables'
# numbers (bench/library_numbers.c), on one pinned CPU, under a 4 GB address
# space cap (a library that sizes tables by a variable's number then fails
# at once instead of taking the machine's memory).
#   bash bench/library-numbers.sh [LIBDIR] [CPU]
# LIBDIR holds libgsat.so (default build/release/lib).
set -euo pipefail
cd "$(dirname "$0")/.."
lib=${1:-build/release/lib}
cpu=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -Iinclude bench/library_numbers.c -o "$work/library_numbers" -L"$lib" -lgsat \
   -Wl,-rpath,"$(cd "$lib" && pwd)"
run() {
  printf '\n$ library_numbers %s\n' "$*"
  ( ulimit -v 4000000
    taskset -c "$cpu" /usr/bin/time -f 'wall %e s, peak RSS %M KB' "$work/library_numbers" "$@" ) 2>&1 || true
}
run huge
run assume 2147483647
run assume 10000000
run random 300000 1
run random 300000 1000
run random 100000 20000
