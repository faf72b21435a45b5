#!/usr/bin/env bash
# An example client, run against the simulator library on MACHINE, must list
# exactly what `tlxscan --machine MACHINE list --brief` lists.
#   check-listing.sh TOOL MACHINE COMMAND...
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: $0 TOOL MACHINE COMMAND..." >&2; exit 64; }
tool=$1 machine=$2
shift 2
name="check-listing ($(basename "$1") $(basename "$machine"))"
command -v "$1" >/dev/null ||
  { echo "$name: $1 not found: run scripts/install-deps.sh host64" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" --machine "$machine" list --brief >"$work/expected"
status=0
TLXSCAN_MACHINE=$machine "$@" >"$work/listed" 2>"$work/errors" || status=$?
if [ "$status" -ne 0 ] || [ -s "$work/errors" ]; then
  echo "$name: exit status $status; standard error:" >&2
  sed 's/^/  /' "$work/errors" >&2
  exit 1
fi
diff -u "$work/expected" "$work/listed" >&2 ||
  { echo "$name: the listing differs from the tool's (- tool, + example)" >&2; exit 1; }
echo "$name: $(wc -l <"$work/listed") line(s) as the tool lists them"
