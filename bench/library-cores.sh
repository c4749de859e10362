#!/usr/bin/env bash
# The assumptions the library names after refutations by propagation under
# assumptions (bench/library_cores.cpp), against a given libgsat.
#   bash bench/library-cores.sh [LIBDIR]
# LIBDIR holds libgsat.so (default build/release/lib).
set -euo pipefail
cd "$(dirname "$0")/.."
lib=${1:-build/release/lib}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 -Iinclude bench/library_cores.cpp -o "$work/library_cores" -L"$lib" -lgsat \
    -Wl,-rpath,"$(cd "$lib" && pwd)"
"$work/library_cores"
