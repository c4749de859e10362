#!/usr/bin/env bash
# Installs the build tree into a fresh temporary prefix and uses it as a user
# would: a ten-line C program built against the library with CMake's
# find_package (in a project with C++ enabled, and the static library in a
# C-only one, whose linker adds no C++ runtime) and again with pkg-config, run
# from there; the installed Python module; the installed programs, the
# plotter and gsat's man page.
#   install-test.sh BUILD_DIR CMAKE GENERATOR C_COMPILER [PYTHON]
set -euo pipefail
build=$1 cmake=$2 generator=$3 cc=$4 python=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install-test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

for f in bin/gsat-sequential bin/gsat-parallel bin/gsat-rtd-plot include/gsat/ipasir.h include/gsat/gsat.h \
         lib/python3/dist-packages/gsat.py; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ ! -x "$build/gsat-mpi" ] || [ -x "$prefix/bin/gsat-mpi" ] || fail "gsat-mpi was built but not installed"
[ ! -x "$build/gsat" ] || [ -x "$prefix/bin/gsat" ] || fail "gsat was built but not installed"

# The plotter, found through PATH, names itself by its installed name.
usage=$(PATH="$prefix/bin:$PATH" gsat-rtd-plot -h) || fail "gsat-rtd-plot -h failed"
[[ $usage == "usage: gsat-rtd-plot [--data] TABLE... -o OUT"$'\n'* ]] || fail "gsat-rtd-plot -h printed '${usage%%$'\n'*}'"

# The man page, where the build found help2man: made from the installed
# program's --help, so it names every long option the help lists.
help2man=$(sed -n 's/^GSAT_HELP2MAN:FILEPATH=//p' "$build/CMakeCache.txt")
page=$prefix/share/man/man1/gsat.1
if [ -n "$help2man" ] && [[ $help2man != *NOTFOUND ]]; then
  [ -s "$page" ] || fail "not installed: share/man/man1/gsat.1"
  grep -q '^\.TH GSAT "1"' "$page" || fail "gsat.1 has no .TH line for gsat(1)"
  grep -qx '\.SH SYNOPSIS' "$page" || fail "gsat.1 has no SYNOPSIS"
  options=$("$prefix/bin/gsat" --help | sed -nE 's/^ +(-[[:alnum:]], )?(--[a-z][a-z-]*).*/\2/p')
  [ -n "$options" ] || fail "gsat --help lists no long option"
  for o in $options; do
    grep -qF -- "${o//-/\\-}" "$page" || fail "gsat.1 does not describe $o"
  done
else
  [ ! -e "$page" ] || fail "gsat.1 installed by a build that did not find help2man"
  echo "install-test: help2man was not found by the build: no man page to check"
fi
shared=$(find "$prefix" -name 'libgsat.so.*.*' | head -n 1)
[ -n "$shared" ] || fail "no versioned libgsat.so under the prefix"
libdir=$(dirname "$shared")
[ -e "$libdir/libgsat.a" ] || fail "no libgsat.a beside $shared"
soname=$(objdump -p "$shared" | awk '$1 == "SONAME" { print $2 }')
[ -e "$libdir/$soname" ] && [[ $soname == libgsat.so.[0-9]* ]] || fail "SONAME '$soname' is not a versioned name installed"
"$prefix/bin/gsat-sequential" >/dev/null || fail "the installed gsat-sequential does not run"

mkdir "$work/user"
cat >"$work/user/main.c" <<'C'
#include <gsat/gsat.h>
#include <stdio.h>
int main(void) {
    gsat* s = ipasir_init();  /* the IPASIR handle is the typed one */
    const int clauses[] = {1, 2, 0, -1, 2, 0, 1, -2, 0};
    for (unsigned i = 0; i < sizeof clauses / sizeof clauses[0]; ++i) ipasir_add(s, clauses[i]);
    if (gsat_set_seed(s, 1) != 0 || gsat_set_strategy(s, "probsat") != 0) return 2;
    int result = gsat_solve(s);
    printf("%s %d %d %d\n", ipasir_signature(), result, ipasir_val(s, 1), ipasir_val(s, 2));
    gsat_delete(s);
    return result == 10 ? 0 : 1;
}
C
cat >"$work/user/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(user C CXX)
find_package(gsat 0.1 CONFIG REQUIRED)
add_executable(user main.c)
target_link_libraries(user PRIVATE gsat::gsat)
add_executable(user-static main.c)
target_link_libraries(user-static PRIVATE gsat::gsat_static)
CMAKE
expected="gsat $(sed -n 's/^Version: //p' "$libdir/pkgconfig/gsat.pc") 10 1 2"
check() {  # program, how it was built
  local out
  out=$("$1") || fail "$2: the program failed: $out"
  [ "$out" = "$expected" ] || fail "$2: printed '$out', expected '$expected'"
}

"$cmake" -S "$work/user" -B "$work/user/build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "find_package(gsat CONFIG) failed"; }
"$cmake" --build "$work/user/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the CMake build failed"; }
check "$work/user/build/user" "find_package, shared"
check "$work/user/build/user-static" "find_package, static"
ldd "$work/user/build/user-static" | grep -q libgsat && fail "the static build needs libgsat.so"

mkdir "$work/user-c"
cat >"$work/user-c/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(user_c C)
find_package(gsat 0.1 CONFIG REQUIRED)
add_executable(user-c-static ../user/main.c)
target_link_libraries(user-c-static PRIVATE gsat::gsat_static)
CMAKE
"$cmake" -S "$work/user-c" -B "$work/user-c/build" -G "$generator" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure-c.log" 2>&1 || { cat "$work/configure-c.log"; fail "find_package(gsat CONFIG) failed in a C-only project"; }
"$cmake" --build "$work/user-c/build" >"$work/build-c.log" 2>&1 || { cat "$work/build-c.log"; fail "the C-only CMake build against gsat::gsat_static failed"; }
check "$work/user-c/build/user-c-static" "find_package, static, C only"
ldd "$work/user-c/build/user-c-static" | grep -q libgsat && fail "the C-only static build needs libgsat.so"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
"$cc" -Wall -Wextra -Werror "$work/user/main.c" -o "$work/user/pc" $(pkg-config --cflags --libs gsat) \
  -Wl,-rpath,"$(pkg-config --variable=libdir gsat)" || fail "the pkg-config build failed"
# The typed handle: a pointer of another kind is refused when compiled.
cat >"$work/user/wrong.c" <<'C'
#include <gsat/gsat.h>
int main(void) {
    int not_a_solver = 0;
    return gsat_set_seed(&not_a_solver, 1);
}
C
# shellcheck disable=SC2046
if "$cc" -Werror=incompatible-pointer-types -c "$work/user/wrong.c" -o "$work/user/wrong.o" \
     $(pkg-config --cflags gsat) 2>"$work/wrong.log"; then
  fail "a call with a pointer that is not a gsat handle compiled"
fi
check "$work/user/pc" "pkg-config"
used=$(ldd "$work/user/pc" | awk '/libgsat/ { print $3 }')
[ "$(realpath "$used")" = "$(realpath "$shared")" ] || fail "the pkg-config build uses '$used', not the installed library"

if [ -n "$python" ]; then
  found=$(cd "$work" && env -u GSAT_LIBRARY PYTHONPATH="$prefix/lib/python3/dist-packages" "$python" -c '
import gsat
s = gsat.Solver()
s.add_clause([1, 2]); s.add_clause([-1])
assert s.solve() == gsat.SATISFIABLE and s.model() == [-1, 2], s.model()
print(gsat.library_path)') || fail "the installed Python module does not work"
  [[ $found == "$prefix"/* ]] || fail "the installed Python module loaded $found, not the installed library"
fi
echo "install-test: installed, built with find_package and pkg-config, run: $expected"
