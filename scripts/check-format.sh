#!/usr/bin/env bash
# Fails when a C or C++ file of the repository is not laid out as its
# .clang-format says, and names every such file with the first lines of the
# change clang-format would make. Files are those git tracks (every file of
# the source folders when the tree is not a git checkout).
#   scripts/check-format.sh          check
#   CLANG_FORMAT=clang-format-14 scripts/check-format.sh
# Fix a file with `clang-format -i FILE`.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || {
  echo "check-format: $clang_format is missing (scripts/install-deps.sh format)" >&2
  exit 69
}
cd "$root"

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' file; do
    [ -f "$file" ] && files+=("$file")
  done < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
else
  while IFS= read -r -d '' file; do
    files+=("${file#./}")
  done < <(find . -path ./build -prune -o -path ./.git -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0)
fi
[ ${#files[@]} -gt 0 ] || { echo "check-format: no C or C++ files found" >&2; exit 1; }

drifted=()
for file in "${files[@]}"; do
  if ! "$clang_format" --style=file "$file" | cmp -s - "$file"; then
    drifted+=("$file")
    echo "check-format: $file is not formatted; the change clang-format would make:"
    "$clang_format" --style=file "$file" | diff -u --label "$file" --label "$file (formatted)" \
      "$file" - | sed -n '3,22p' || true
  fi
done
if [ ${#drifted[@]} -gt 0 ]; then
  echo "check-format: ${#drifted[@]} of ${#files[@]} files are not formatted" \
    "($("$clang_format" --version))" >&2
  echo "check-format: run: clang-format -i ${drifted[*]}" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files are formatted"
