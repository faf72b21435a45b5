#!/usr/bin/env bash
# examples/c/list_units built with mingw-w64 and run under Wine against
# tlxscan-sim.dll: the NT and Windows 98 examples listed as tlxscan.exe lists
# them over the same DLL (copied as tlxscan.dll), and the broadcast of a
# timeline's failing disk received by the example's hidden window.
#   tests/simlib/wine-check.sh BUILD_DIR win64
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
[ $# -eq 2 ] || wine_usage
wine_prefix_setup "$1" "$2" tlxscan-sim.dll tlxscan.exe
triple=$([ "$arch" = win64 ] && echo x86_64 || echo i686)-w64-mingw32

run=$work/run
mkdir "$run"
cp "$bin/tlxscan-sim.dll" "$bin/tlxscan.exe" "$run/"
cp "$bin/tlxscan-sim.dll" "$run/tlxscan.dll"
"$triple-gcc" -std=c99 -Wall -Wextra -Wpedantic -Werror -O2 -static -I"$root/include" -I"$build/include" \
  "$root/examples/c/list_units.c" -o "$run/list_units.exe"

check=$root/tests/simlib/check-list-units.sh
export WINE=$wine WINE_ROOT_DRIVE=$wine_root_drive
for example in nt-server win98-aspi; do
  "$check" listing "$run/list_units.exe" tlxscan-sim.dll "$run/tlxscan.exe" \
    "$root/examples/$example.json"
  echo "sim-library wine-check: list_units.exe lists $example.json as tlxscan.exe does"
done
"$check" timeline "$run/list_units.exe" tlxscan-sim.dll "$run/tlxscan.exe" \
  "$root/tests/simlib/failing-disk-1s.json"
echo "sim-library wine-check: list_units.exe receives the failing disk's broadcast"

# A trace runs the library linked into the tool, not the simulator beside it:
# the tool says so.
(cd "$run" && TLXSCAN_MACHINE="Z:$root/examples/nt-server.json" timeout 120 "$wine" tlxscan.exe \
  list --brief --trace trace.txt) >"$work/trace.out" 2>"$work/trace.err" </dev/null || true
grep -qF "note: --trace runs the library linked into tlxscan.exe on this machine's hardware" \
  "$work/trace.err" || {
  sed 's/^/  /' "$work/trace.err" >&2
  echo "sim-library wine-check: list --brief --trace does not say it skips the simulator" >&2
  exit 1
}
echo "sim-library wine-check: list --brief --trace says it runs the linked library"
