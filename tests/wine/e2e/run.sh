#!/usr/bin/env bash
# The end-to-end test of a mingw build under Wine: tlxscan.dll against the
# port-driver double, for every example machine of the Windows NT family,
# checked against what the host build reports for the same machine file.
#   tests/wine/e2e/run.sh BUILD_DIR win32|win64 [HOST_BUILD_DIR]
# The host half (tests/wine/e2e/host: the library, the simulator and the
# table compiler, built with the build machine's compiler) goes to
# HOST_BUILD_DIR, by default BUILD_DIR/e2e-host; it may be shared by builds.
# One throwaway prefix per run (32-bit for win32, 64-bit for win64), with the
# double installed as a kernel driver service; the machines run one after the
# other in it. Exit status 0 when every machine matched.
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../../scripts/wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
[ $# -ge 2 ] && [ $# -le 3 ] || wine_usage
host=${3:-$1/e2e-host}
wine_prefix_setup "$1" "$2" tlxscan.dll tlxscan_wine_e2e.exe tlxdouble.sys

jobs=${TLXSCAN_JOBS:-$(nproc)}
cmake -S "$root/tests/wine/e2e/host" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/host.log" 2>&1 &&
  cmake --build "$host" --target tlxscan_e2e_expect -j "$jobs" >>"$work/host.log" 2>&1 || {
  cat "$work/host.log"
  echo "run.sh: the host half does not build" >&2
  exit 1
}
# Every example machine of the Windows NT family; the double serves no faults.
machines=()
for file in "$root"/examples/*.json; do
  m=$(basename "$file" .json)
  mkdir -p "$work/$m"
  status=0
  "$host/tlxscan_e2e_expect" "$file" "$work/$m" 2>"$work/$m.expect.log" || status=$?
  case "$status" in
    0) machines+=("$m") ;;
    3) echo "wine e2e ($arch): skip $m: $(cat "$work/$m.expect.log")" ;;
    *) cat "$work/$m.expect.log"; echo "run.sh: cannot compile $file" >&2; exit 1 ;;
  esac
done
[ ${#machines[@]} -gt 0 ] || { echo "run.sh: no example machine to run" >&2; exit 1; }

# Wine's background processes inherit stdout and stderr: its output goes to
# files that are read afterwards, never into a pipe.
w() { timeout 120 "$wine" "$@" >>"$work/wine.log" 2>&1 </dev/null; }
start=$SECONDS
w wineboot -i
# wineboot returns before the prefix is finished; a service created now is lost.
/usr/lib/wine/wineserver -w
# Windows can be created headless.
w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
cp "$bin/tlxdouble.sys" "$WINEPREFIX/drive_c/windows/system32/drivers/"
w sc create tlxdouble type= kernel start= demand error= normal \
  binPath= 'C:\windows\system32\drivers\tlxdouble.sys'
# The desktop process of this session started before the null display driver
# was set: the machines run in a new session.
/usr/lib/wine/wineserver -w
echo "wine e2e ($arch): prefix ready in $((SECONDS - start)) s"

failures=0
for m in "${machines[@]}"; do
  log=$work/$m.log status=0
  (cd "$bin" && timeout 300 "$wine" tlxscan_wine_e2e.exe "Z:${work//\//\\}\\$m") >"$log" 2>&1 </dev/null ||
    status=$?
  tr -d '\r' <"$log" | grep -E '^(ok|FAIL|walk) ' | sed "s|^|  $m: |" || true
  if [ "$status" -ne 0 ]; then
    echo "FAIL wine e2e $m ($arch): status $status; the program's output:"
    sed 's/^/    /' "$log"
    failures=$((failures + 1))
  fi
done
echo "wine e2e ($arch): ${#machines[@]} machines, $failures failed, $((SECONDS - start)) s under Wine"
[ "$failures" -eq 0 ]
