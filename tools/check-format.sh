#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what the committed .clang-format
# makes of it, and lists those files. Run tools/format.sh to rewrite them.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$formatter" ]; then
  echo "tools/check-format.sh: clang-format not found: install Debian's clang-format-14" >&2
  exit 1
fi
bad=()
while IFS= read -r -d '' f; do
  "$formatter" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted with .clang-format (run tools/format.sh):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "formatting: all sources match .clang-format"
