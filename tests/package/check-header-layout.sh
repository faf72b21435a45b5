#!/usr/bin/env bash
# Holds the record tables of docs/api.md against the header: each table's
# fields lie back to back from offset 0 to the record's size, and for every
# field `LunVendorId` at offset o, width w the header has
# TLXSCAN_LUN_VENDOR_ID_OFFSET == o and TLXSCAN_LUN_VENDOR_ID_WIDTH == w, and
# TLXSCAN_LUN_RECORD_SIZE is the size the table's heading gives. A row
# "4 to 28, every 4 | 4 each | ... | `DeviceFixedWord1` to 7" stands for the
# seven fields DeviceFixedWord1 to DeviceFixedWord7. The comparison is made by
# the compiler given (a C99 compiler with its flags), so a missing constant is
# named in its error.
#   tests/package/check-header-layout.sh API_MD INCLUDE_DIR COMPILER [FLAGS...]
set -euo pipefail

[ $# -ge 3 ] || {
  echo "usage: $0 API_MD INCLUDE_DIR COMPILER [FLAGS...]" >&2
  exit 64
}
api=$1 include=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per field: RECORD_NAME SIZE FIELD OFFSET WIDTH; "gap" lines for a
# table whose fields do not lie back to back.
awk '
  function close_table() {
    if (record != "" && next_offset != size) print "gap", record, next_offset, size
    record = ""
  }
  /^### [A-Za-z]+Record, [0-9]+ bytes/ {
    close_table()
    record = $2; sub(/,$/, "", record); size = $3; next_offset = 0
    next
  }
  /^## / { close_table() }
  # A field row: offset | width | type | `Name` | meaning.
  record != "" && /^\| [0-9][^|]*\|[^|]*\| (u8|u16|u32|text) \|/ {
    split($0, cell, "|")
    offsets = cell[2]; widths = cell[3]; field = cell[5]
    gsub(/^ +| +$/, "", offsets); gsub(/^ +| +$/, "", widths); gsub(/^ +| +$/, "", field)
    if (match(field, /^`[A-Za-z]+[0-9]*` to [0-9]+$/)) {
      split(field, part, "`"); base = part[2]; last = field; sub(/^.* to /, "", last)
      first = base; sub(/^[A-Za-z]+/, "", first); stem = base; sub(/[0-9]+$/, "", stem)
      split(offsets, o, " "); width = widths; sub(/ each$/, "", width)
      first += 0; last += 0
      for (i = first; i <= last; ++i) {
        offset = o[1] + (i - first) * width
        if (offset != next_offset) print "gap", record, next_offset, offset
        print record, size, stem i, offset, width
        next_offset = offset + width
      }
    } else {
      gsub(/`/, "", field)
      if (offsets != next_offset) print "gap", record, next_offset, offsets
      print record, size, field, offsets, widths
      next_offset = offsets + widths
    }
  }
  END { close_table() }
' "$api" >"$work/fields"

if grep -q '^gap' "$work/fields"; then
  grep '^gap' "$work/fields" | while read -r _ record at next; do
    echo "check-header-layout: $record in $api: a field should start at $at, the next is at $next" >&2
  done
  exit 1
fi
[ "$(wc -l <"$work/fields")" -gt 0 ] || {
  echo "check-header-layout: $api has no record tables" >&2
  exit 1
}

# CamelCase to the header's capitals: LunIeSenseCode -> LUN_IE_SENSE_CODE.
snake() { sed -E 's/([a-z0-9])([A-Z])/\1_\2/g' <<<"$1" | tr '[:lower:]' '[:upper:]'; }

{
  echo '#include "tlxscan.h"'
  n=0
  declare -A sizes=()
  while read -r record size field offset width; do
    n=$((n + 1))
    prefix=TLXSCAN_$(snake "$field")
    echo "typedef char field_$n[($prefix""_OFFSET == $offset && $prefix""_WIDTH == $width) ? 1 : -1];"
    sizes[$record]=$size
  done <"$work/fields"
  for record in "${!sizes[@]}"; do
    layer=$(snake "${record%Record}")
    echo "typedef char size_$layer[(TLXSCAN_${layer}_RECORD_SIZE == ${sizes[$record]}) ? 1 : -1];"
  done
} >"$work/layout.c"

"$@" -I"$include" -fsyntax-only "$work/layout.c" ||
  { echo "check-header-layout: the header differs from the tables of $api" >&2; exit 1; }
echo "check-header-layout: $(wc -l <"$work/fields") fields of $api as the header has them"
