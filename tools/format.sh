#!/usr/bin/env bash
# Rewrites every tracked C++ source with the committed .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format)
git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$formatter" -i
