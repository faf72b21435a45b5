#!/usr/bin/env bash
# Runs the real-target tests: starts tgtd and istgt on loopback ports of their
# own, runs the test program (both platform families through the exports)
# and the tlxscan tool on machine files whose units are those targets, and
# stops both daemons by their pids whatever happened.
#   run.sh TEST_PROGRAM TLXSCAN_TOOL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=targets.sh
source "$here/targets.sh"

tests=${1:?test program}
tlxscan=${2:?tlxscan tool}
work=$(mktemp -d "${TMPDIR:-/tmp}/tlxscan-realtargets.XXXXXX")
cleanup() {
  stop_targets "$work" || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start_targets "$work"
set -a
# shellcheck disable=SC1091
source "$work/targets.env"
set +a

status=0
timeout 300 "$tests" || status=$?

# The tool on the same units: an NT machine file, then a Windows 95/98/Me one.
tgt() { echo "iscsi://$TLXSCAN_TGT_PORTAL/$TLXSCAN_TGT_IQN:$1/1"; }
ist() { echo "iscsi://$TLXSCAN_ISTGT_PORTAL/$TLXSCAN_ISTGT_IQN:$1/0"; }
cat >"$work/nt.json" <<JSON
{"ports": [{"driver": "aic78xx", "ioAddress": "0xE800", "interfaceType": 5,
  "units": [{"targetId": 0, "target": "$(tgt disk)"}, {"targetId": 1, "target": "$(tgt cd)"},
            {"targetId": 2, "target": "$(tgt tape)"}, {"targetId": 3, "target": "$(ist disk)"},
            {"targetId": 4, "target": "$(ist dvd)"}, {"targetId": 5, "target": "$(ist tape)"}]}],
 "drives": [{"port": 0, "targetId": 0}, {"port": 0, "targetId": 3}],
 "volumes": {"C": 0, "D": 1}}
JSON
cat >"$work/win98.json" <<JSON
{"platformId": 1,
 "aspi": {"adapters": [{"managerId": "ASPI for WIN32", "identifier": "aic78xx",
   "targets": [{"targetId": 0, "target": "$(tgt disk)", "driveFlags": 1, "int13Unit": "0x80"},
               {"targetId": 1, "target": "$(tgt cd)"}, {"targetId": 2, "target": "$(tgt tape)"},
               {"targetId": 3, "target": "$(ist disk)", "driveFlags": 1, "int13Unit": "0x81"},
               {"targetId": 4, "target": "$(ist dvd)"}, {"targetId": 5, "target": "$(ist tape)"}]}]},
 "vwin32": {"driveMaps": {"C": "0x80", "D": "0x81"}}}
JSON

check_tool() {  # name machine expected-text...
  local name=$1 machine=$2 out
  shift 2
  if ! out=$(timeout 60 "$tlxscan" --machine "$machine" --json 2>"$work/$name.err"); then
    echo "realtargets: tlxscan --machine $name failed:" >&2
    cat "$work/$name.err" >&2
    status=1
    return
  fi
  for expected in "$@"; do
    if ! grep -qF -- "$expected" <<<"$out"; then
      echo "realtargets: tlxscan --machine $name: no $expected in:" >&2
      echo "$out" >&2
      status=1
    fi
  done
  echo "realtargets: tlxscan --machine $name: ok"
}
check_tool nt "$work/nt.json" '"TGTDISK0001"' '"TGTCD0002"' '"TGTTAPE0003"' '"ISTDISK00001"' \
  '"ISTDVD00002"' '"ISTTAPE00003"' '"size_mib": 64'
# Until the library reaches logical units on Windows 95/98/Me, the tool lists
# none there; it must still load the machine and end cleanly.
if timeout 60 "$tlxscan" --machine "$work/win98.json" --json 2>/dev/null | grep -q serial_number; then
  check_tool win98 "$work/win98.json" '"ISTDISK00001"' '"ISTDVD00002"' '"ISTTAPE00003"' \
    '"size_mib": 64'
else
  check_tool win98 "$work/win98.json"
fi
# A unit on a target that is not running: the machine loads, the unit is absent.
cat >"$work/dead.json" <<JSON
{"ports": [{"units": [{"targetId": 0, "target": "iscsi://127.0.0.1:$(free_port)/iqn.2026-12.test:none/0"},
                      {"targetId": 1, "target": "$(ist disk)"}]}],
 "drives": [{"targetId": 1}]}
JSON
check_tool dead "$work/dead.json" '"ISTDISK00001"'

exit $status
