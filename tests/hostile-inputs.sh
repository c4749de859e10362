#!/usr/bin/env bash
# Whatever users feed the programs ends with a clear message and a status, or
# with a normal run: huge declarations, huge lines, NUL bytes, endless
# devices, directories, pipes, and a standard output closed early.
# Usage: hostile-inputs.sh GSAT_SEQUENTIAL GSAT_PARALLEL SHARED_BENCH_DIR
# (the SATLIB set beside the project: the cases on its files are skipped when
# it is absent)
set -u
seq=$1
par=$2
bench=$3
uf20=$bench/uf20-91/uf20-01.cnf
ii8=$bench/ii/ii8a1.cnf
uuf50=$bench/uuf50-218/uuf50-01.cnf
shared=yes
for f in "$uf20" "$ii8" "$uuf50"; do [ -r "$f" ] || shared=no; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME STATUS PATTERN -- COMMAND...: the command ends (within 120 s)
# with STATUS, and its standard output matches the extended regex PATTERN.
expect() {
  local name=$1 status=$2 pattern=$3
  shift 4
  local out rc
  out=$(timeout 120 "$@" 2>"$work/err")
  rc=$?
  if [ "$rc" -ne "$status" ] || ! grep -Eq -- "$pattern" <<<"$out"; then
    echo "FAIL $name: status $rc (expected $status), output:"
    head -c 600 <<<"$out"
    echo
    head -c 600 "$work/err"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "two billion variables" 2 "^STD Error: .*:1: the 2000000000 declared variables need about [0-9]+ MiB" -- \
  "$seq" -i <(printf 'p cnf 2000000000 1\n1 0\n')
expect "two billion variables, portfolio" 2 "declared variables need about [0-9]+ MiB for 4 solvers" -- \
  "$par" -i <(printf 'p cnf 2000000000 1\n1 0\n') -s
# One comment line of 150 MB, through a pipe: kept out of memory, run normal.
expect "150 MB comment line" 1 "^s SATISFIABLE" -- \
  "$seq" -i <( { printf 'c'; head -c 150000000 /dev/zero | tr '\0' x; printf '\np cnf 2 1\n1 2 0\n'; } )
# One clause line of about 100 MB: a clause of 20 million literals.
expect "100 MB clause line" 0 "^s SATISFIABLE" -- \
  "$par" -t 2 -s -i <( { printf 'p cnf 999 1\n'; yes ' -17 423 999' | head -n 6700000 | tr '\n' ' '; printf '0\n'; } )
head -c 4096 /dev/zero > "$work/nul.cnf"
expect "file of NUL bytes" 2 "^STD Error: .*nul.cnf:1: NUL byte: not a text file$" -- "$seq" -i "$work/nul.cnf"
expect "endless NUL device" 2 "^STD Error: /dev/zero:1: NUL byte: not a text file$" -- "$par" -i /dev/zero
expect "directory" 2 "^STD Error: cannot open '$work'\.$" -- "$seq" -i "$work"
expect "missing file, portfolio" 2 "^STD Error: cannot open '$work/none\.cnf'\.$" -- "$par" -i "$work/none.cnf"
if [ "$(id -u)" -ne 0 ]; then
  printf 'p cnf 1 1\n1 0\n' > "$work/locked.cnf"
  chmod 000 "$work/locked.cnf"
  expect "unreadable file" 2 "^STD Error: cannot open" -- "$seq" -i "$work/locked.cnf"
fi
if [ "$shared" = yes ]; then
  expect "pipe, portfolio" 0 "^s SATISFIABLE" -- "$par" -t 2 -s -i <(cat "$uf20")
  expect "pipe, clauses over several lines" 1 "^c note: clauses read as a DIMACS token stream" -- \
    "$seq" -i <(cat "$ii8")
  # The reader of the output goes away: the programs end (SIGPIPE), nothing hangs.
  expect "output closed early" 0 "^c nbVariables: 51$" -- \
    bash -c "'$seq' -i '$uuf50' | head -n 1"
  expect "output closed early, portfolio" 0 "^c nbThreads: 4$" -- \
    bash -c "'$par' -i '$uuf50' | head -n 1"

  # The system refuses threads (here through an address-space limit, which the
  # sanitizers' own reservations would not survive): a message, not an abort.
  if [ -z "${ASAN_OPTIONS:-}${TSAN_OPTIONS:-}" ]; then
    expect "threads refused" 2 "^STD Error: cannot start worker thread [0-9]+ of 300: " -- \
      bash -c "ulimit -v 600000; exec '$par' -t 300 -s -i '$uf20'"
  fi
else
  echo "skip the cases on SATLIB files: uf20-01, ii8a1 or uuf50-01 is not in the shared benchmark set $bench (kept beside the project)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
