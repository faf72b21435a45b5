#!/bin/sh
# The simulator library's dynamic symbols are the eleven exports of the .def
# file, no more and no fewer.
#   check-sim-exports.sh LIBRARY DEF_FILE
set -eu
library=$1 def=$2
want=$(sed -n 's/^  \([A-Za-z]*\) @[0-9]*$/\1/p' "$def" | sort)
have=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TtWi]$/ {print $3}' | sort)
if [ "$want" != "$have" ]; then
  echo "check-sim-exports: $library exports" >&2
  echo "$have" >&2
  echo "instead of" >&2
  echo "$want" >&2
  exit 1
fi
