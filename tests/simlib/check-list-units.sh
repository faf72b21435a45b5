#!/usr/bin/env bash
# examples/c/list_units, built against the simulator library, as a client
# developer runs it:
#   listing MACHINE   its list equals the tool's JSON list of MACHINE, unit by
#                     unit, field by field;
#   timeline MACHINE  the machine's disk starts predicting failure a second
#                     in: once a query has seen it, the broadcast comes.
#   check-list-units.sh listing|timeline LIST_UNITS LIBRARY TOOL MACHINE
# With WINE set (the Wine loader, in a prepared prefix), the programs are
# Windows programs: the machine is given as a path on WINE_ROOT_DRIVE (the
# prefix's drive of the root, scripts/wine-prefix.sh), and TOOL is a
# tlxscan.exe beside a copy of the simulator library named tlxscan.dll.
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: $0 listing|timeline LIST_UNITS LIBRARY TOOL MACHINE" >&2; exit 64; }
mode=$1 example=$2 library=$3 tool=$4 machine=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-list-units ($mode $(basename "$machine")${WINE:+ under Wine}): $*" >&2
  sed 's/^/  /' "$work/output" >&2
  exit 1
}

# run OUTPUT PROGRAM ARGS...: Wine's background processes inherit stdout, so
# the output goes to a file, never into a pipe.
run() {
  local output=$1 status=0
  shift
  if [ -n "${WINE:-}" ]; then
    (cd "$(dirname "$1")" && timeout 120 "$WINE" "$(basename "$1")" "${@:2}") >"$output.raw" \
      2>"$work/stderr" </dev/null || status=$?
    tr -d '\r' <"$output.raw" >"$output"
  else
    timeout 120 "$@" >"$output" 2>"$work/stderr" || status=$?
  fi
  [ "$status" -eq 0 ] || { cat "$work/stderr" >&2; fail "$(basename "$1") exited with $status"; }
}

if [ -n "${WINE:-}" ]; then
  export TLXSCAN_MACHINE=${WINE_ROOT_DRIVE:?WINE_ROOT_DRIVE names the drive of the root}$machine
else
  export TLXSCAN_MACHINE=$machine
fi
touch "$work/output"
case "$mode" in
  listing)
    run "$work/output" "$example" 0 "$library"
    # The first listing: up to its count of units.
    sed '/ logical unit(s)$/q' "$work/output" >"$work/listed"
    if [ -n "${WINE:-}" ]; then
      run "$work/tree.json" "$tool" --json
    else
      run "$work/tree.json" "$tool" --json --machine "$machine"
    fi
    jq -r -f "$here/list-units.jq" "$work/tree.json" >"$work/expected"
    grep -q ' lun ' "$work/expected" || fail "the tool lists no unit"
    diff -u "$work/expected" "$work/listed" >&2 || fail "the list differs from the tool's (- tool, + example)"
    ;;
  timeline)
    run "$work/output" "$example" 4 "$library"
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
