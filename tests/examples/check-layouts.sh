#!/usr/bin/env bash
# The record layouts an example carries as data must be the tool's, which
# come from the offsets of include/tlxscan.h: every field's name, offset,
# width and type, and every record's size.
#   check-layouts.sh TOOL COMMAND...   (COMMAND prints "layer size name offset width type")
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 TOOL COMMAND..." >&2; exit 64; }
tool=$1
shift
name="check-layouts ($(basename "$1"))"
for program in "$1" jq; do
  command -v "$program" >/dev/null ||
    { echo "$name: $program not found: run scripts/install-deps.sh host64" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for layer_key in "controller 0" "bus 0 0" "device 0 0 0" "lun 0 0 0 0" "disk 0 0 0 0"; do
  read -r -a words <<<"$layer_key"
  "$tool" query "${words[@]}" --json |
    jq -r --arg layer "${words[0]}" \
      '(.query.record | length) as $size | .query.fields[] |
       "\($layer) \($size) \(.name) \(.offset) \(.width) \(.type)"'
done >"$work/expected"
"$@" >"$work/example"
diff -u "$work/expected" "$work/example" >&2 ||
  { echo "$name: the layouts differ from the tool's (- tool, + example)" >&2; exit 1; }
echo "$name: $(wc -l <"$work/example") fields as the tool has them"
