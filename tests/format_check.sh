#!/usr/bin/env bash
# Every C++ source is laid out as .clang-format says (sim/ by its own file). Prints the
# files that are not and fails; `clang-format -i <file>` mends one.
# Usage: format_check.sh <source root>
set -uo pipefail
cd "${1:?usage: $0 <source root>}" || exit 2
command -v clang-format >/dev/null || { echo "FAIL  clang-format is not installed"; exit 1; }
bad=0
checked=0
while IFS= read -r file; do
  checked=$((checked + 1))
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    bad=$((bad + 1))
  fi
done < <(find app ui link platform sim tests bench -name '*.cpp' -o -name '*.h')
echo "$bad of $checked files not formatted"
[ "$checked" -gt 0 ] && [ "$bad" -eq 0 ]
