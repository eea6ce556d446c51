#!/usr/bin/env bash
# Checks that every .cc and .h file of the tree is formatted as the root .clang-format says, without
# changing any file. Build trees (build/) and hidden directories are not part of the tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mapfile -d '' files < <(find . \( -path ./build -o -name '.?*' \) -prune -o -type f \( -name '*.cc' -o -name '*.h' \) \
  -print0 | sort -z)
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Formatting differs from .clang-format in the files above; run: clang-format -i FILE..." >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says"
