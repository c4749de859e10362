#!/usr/bin/env bash
# Installs, from Debian's archive, whatever of the build and test tools is
# missing: with "build", the compiler, CMake, Ninja, GoogleTest, Google
# Benchmark, clang-format, the compression libraries the reader decodes
# with (zlib, liblzma, libbz2, libzstd), CaDiCaL (weighted formulas' hard
# clauses) and help2man (gsat's man page); without, also
# clang's fuzzer runtime, Open MPI and gnuplot (for tools/rtd-plot).
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev clang-format-14 zlib1g-dev liblzma-dev libbz2-dev libzstd-dev)
# gsat's man page, made from its --help at build time.
packages+=(help2man)
# The CDCL solver that decides a weighted formula's hard clauses.
packages+=(libcadical-dev)
# The library's install and Python tests: pkg-config, a C compiler, Python.
packages+=(pkg-config gcc python3)
[ "${1:-}" = build ] || packages+=(clang libclang-rt-14-dev openmpi-bin libopenmpi-dev gnuplot-nox)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
