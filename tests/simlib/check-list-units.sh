#!/usr/bin/env bash
# examples/c/list_units, built against the simulator library, as a client
# developer runs it:
#   listing MACHINE   its list equals the host tool's JSON list of MACHINE,
#                     unit by unit, field by field;
#   timeline MACHINE  the machine's disk starts predicting failure a second
#                     in: once a query has seen it, the broadcast comes.
#   check-list-units.sh listing|timeline LIST_UNITS LIBRARY TOOL MACHINE
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 listing|timeline LIST_UNITS LIBRARY TOOL MACHINE" >&2; exit 64; }
mode=$1 example=$2 library=$3 tool=$4 machine=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-list-units ($mode $(basename "$machine")): $*" >&2
  sed 's/^/  /' "$work/output" >&2
  exit 1
}

case "$mode" in
  listing)
    TLXSCAN_MACHINE=$machine "$example" 0 "$library" >"$work/output"
    # The first listing: up to its count of units.
    sed '/ logical unit(s)$/q' "$work/output" >"$work/listed"
    "$tool" --json --machine "$machine" >"$work/tree.json"
    jq -r '
      def text: "\"" + . + "\"";
      [.controllers[] | .key as $c |
        "controller \($c):  description \(.description | text)  driver \(.driver_name | text)",
        (.buses[].devices[] | .target_id as $t | .luns[] |
          "controller \($c) target \($t) lun \(.lun): type \(.device_type)" +
          "  vendor \(.vendor_id | text)  product \(.product_id | text)" +
          "  serial \(.serial_number | text)  unit status \(.unit_status)" +
          "  condition \(.condition)" +
          "  failure prediction \(if .ie_supported then "yes" else "no" end)")] |
      (.[]), "\(map(select(test(" lun "))) | length) logical unit(s)"' \
      "$work/tree.json" >"$work/expected"
    grep -q ' lun ' "$work/expected" || fail "the tool lists no unit"
    diff -u "$work/expected" "$work/listed" >&2 || fail "the list differs from the tool's (- tool, + example)"
    ;;
  timeline)
    TLXSCAN_MACHINE=$machine "$example" 4 "$library" >"$work/output"
    grep -q 'unit status 2  condition 2' "$work/output" || fail "the disk does not start without exception"
    # The first broadcast is the first listing's (Condition 2); the second
    # comes once a query has seen the failure prediction (Condition 3).
    changed=$(grep -n 'unit status 8  condition 3' "$work/output" | head -1 | cut -d: -f1)
    [ -n "$changed" ] || fail "the disk never reports the failure prediction"
    received=$(grep -n '^broadcast received (wParam 4)' "$work/output" | cut -d: -f1 | tr '\n' ' ')
    read -r first second _ <<<"$received"
    [ -n "${second:-}" ] || fail "no broadcast after the failure prediction"
    [ "$first" -lt "$changed" ] && [ "$second" -gt "$changed" ] ||
      fail "the broadcasts do not come before and after the change"
    grep -qx '2 broadcast(s) received' "$work/output" || fail "expected two broadcasts (Condition 2, then 3)"
    ;;
  *) echo "check-list-units: no mode '$mode'" >&2; exit 64 ;;
esac
