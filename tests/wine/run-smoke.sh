#!/usr/bin/env bash
# Runs the Windows smoke test of a mingw build under Wine, headless, in a
# throwaway prefix that is removed afterwards.
#   tests/wine/run-smoke.sh BUILD_DIR win32|win64
# win32 runs the i686 build with /usr/lib/wine/wine in a 32-bit prefix, win64
# the x86_64 build with /usr/lib/wine/wine64. Exit status: the program's.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
[ $# -eq 2 ] || wine_usage
wine_prefix_setup "$1" "$2" tlxscan.dll tlxscan_wine_smoke.exe

# Wine's background processes inherit stdout and stderr, so the output goes to
# a file that is read afterwards, never into a pipe.
log=$work/smoke.log
status=0
(cd "$bin" && timeout 300 "$wine" tlxscan_wine_smoke.exe) >"$log" 2>&1 </dev/null || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "run-smoke: tlxscan_wine_smoke.exe ($arch) failed with status $status" >&2
fi
exit "$status"
