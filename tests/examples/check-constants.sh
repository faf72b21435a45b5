#!/usr/bin/env bash
# The constants a binding exposes must be every constant of include/tlxscan.h
# (selectors, statuses, Conditions, unit status codes, types, record sizes,
# ordinals, the broadcast and the registry names), each under the header's
# name without its TLXSCAN_ prefix and with the value the C compiler gives it.
# The record layouts are check-layouts.sh's.
#   check-constants.sh INCLUDE_DIR VERSION_INCLUDE_DIR COMMAND...
# (COMMAND prints "NAME VALUE" a line, texts as C string literals;
# VERSION_INCLUDE_DIR holds the configured tlxscan_version.h.)
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 INCLUDE_DIR VERSION_INCLUDE_DIR COMMAND..." >&2; exit 64; }
include=$1 version_include=$2
shift 2
name="check-constants ($(basename "$1"))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every enumerator and every #define of a number or a text, field offsets and
# widths aside.
grep -oE '(TLXSCAN_[A-Z0-9_]+ *= *[0-9A-Fa-fx]+|#define +TLXSCAN_[A-Z0-9_]+ +("|[0-9]))' \
  "$include/tlxscan.h" | sed -E 's/^#define +//; s/[ =].*$//' | grep -vE '_(OFFSET|WIDTH)$' |
  sort -u >"$work/names"
[ -s "$work/names" ] || { echo "$name: no constants found in $include/tlxscan.h" >&2; exit 1; }
{
  echo '#include <stdio.h>'
  echo '#include "tlxscan.h"'
  echo '#define NUMBER(n) printf("%s %lu\n", #n + 8, (unsigned long)(n))'
  echo '#define TEXT(n) printf("%s \"%s\"\n", #n + 8, n)'
  echo 'int main(void) {'
  while read -r constant; do
    if grep -qE "#define +$constant +\"" "$include/tlxscan.h"; then
      echo "  TEXT($constant);"
    else
      echo "  NUMBER($constant);"
    fi
  done <"$work/names"
  echo '  return 0;'
  echo '}'
} >"$work/constants.c"
cc -std=c99 -Wall -Werror -I"$include" -I"$version_include" "$work/constants.c" -o "$work/constants"
# Backslashes as the C literal writes them.
"$work/constants" | sed 's/\\/\\\\/g' | LC_ALL=C sort >"$work/expected"
"$@" | LC_ALL=C sort >"$work/binding"
diff -u "$work/expected" "$work/binding" >&2 ||
  { echo "$name: the constants differ from the header's (- header, + binding)" >&2; exit 1; }
echo "$name: $(wc -l <"$work/binding") constants as the header has them"
