#!/usr/bin/env bash
# Peak memory of gsat reading a long comment line and a decompression bomb of
# comments, the formula after them small: what the reader holds of the text.
#
#  - a plain file: "c", COMMENT_MIB MiB of 'x', then a 3-variable formula;
#  - the same file compressed with gzip -1;
#  - BOMB_GIB GiB of comment text as gzip streams one after the other (one
#    stream of 1 GiB of 'x' compressed once, written BOMB_GIB times), run
#    under `ulimit -v` of CAP_MIB MiB of address space.
# Each: gsat --flips=1 -n FILE, the exit status, the first error line if any,
# and "Maximum resident set size" of /usr/bin/time -v.
#
# usage: bench/input-memory-bench.sh [BUILD_DIR...]   (default: <root>/build/release)
# environment: COMMENT_MIB (default 1024), BOMB_GIB (default 10), CAP_MIB (default 4096)
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/release"
comment_mib=${COMMENT_MIB:-1024}
bomb_gib=${BOMB_GIB:-10}
cap_mib=${CAP_MIB:-4096}
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (GNU time)" >&2; exit 2; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/input-memory-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
tail=$'\np cnf 3 2\n1 -2 0\n2 3 0\n'
{ printf c; head -c $((comment_mib << 20)) /dev/zero | tr '\0' x; printf '%s' "$tail"; } >"$tmp/long.cnf"
gzip -1 -c "$tmp/long.cnf" >"$tmp/long.cnf.gz"
head -c $((1 << 30)) /dev/zero | tr '\0' x | gzip -1 >"$tmp/x.gz"
{ printf c | gzip -1; for _ in $(seq 1 "$bomb_gib"); do cat "$tmp/x.gz"; done
  printf '%s' "$tail" | gzip -1; } >"$tmp/bomb.cnf.gz"
echo "# input-memory-bench at $(git -C "$root" describe --always --dirty 2>/dev/null || echo "?"), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# long.cnf: a ${comment_mib} MiB comment line ($(stat -c %s "$tmp/long.cnf") bytes; gzip -1: $(stat -c %s "$tmp/long.cnf.gz") bytes)"
echo "# bomb.cnf.gz: ${bomb_gib} GiB of comment in $(stat -c %s "$tmp/bomb.cnf.gz") bytes of gzip, run under ulimit -v $((cap_mib << 10))"
printf '%-32s %-16s %8s %12s  %s\n' "build" "input" "status" "max RSS KB" "error"
for build in "$@"; do
  for input in long.cnf long.cnf.gz bomb.cnf.gz; do
    limit=unlimited
    [ "$input" = bomb.cnf.gz ] && limit=$((cap_mib << 10))
    set +e
    (ulimit -v "$limit"; /usr/bin/time -v "$build/gsat" --flips=1 -n "$tmp/$input" >"$tmp/out" 2>"$tmp/err")
    status=$?
    set -e
    rss=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$tmp/err")
    error=$(grep -m1 'error' "$tmp/err" | sed "s|$tmp/||" || true)
    printf '%-32s %-16s %8s %12s  %s\n' "$(basename "$(dirname "$build")")/$(basename "$build")" "$input" "$status" "${rss:-?}" "$error"
  done
done
