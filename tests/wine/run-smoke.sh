#!/usr/bin/env bash
# Runs the Windows smoke test of a mingw build under Wine, headless, in a
# throwaway prefix that is removed afterwards.
#   tests/wine/run-smoke.sh BUILD_DIR win32|win64
# win32 runs the i686 build with /usr/lib/wine/wine in a 32-bit prefix, win64
# the x86_64 build with /usr/lib/wine/wine64. Exit status: the program's.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR win32|win64" >&2
  exit 64
}
[ $# -eq 2 ] || usage
build=$1
arch=$2
case "$arch" in
  win32) wine=/usr/lib/wine/wine ;;
  win64) wine=/usr/lib/wine/wine64 ;;
  *) usage ;;
esac
bin=$build/bin
for f in "$bin/tlxscan.dll" "$bin/tlxscan_wine_smoke.exe" "$wine"; do
  [ -e "$f" ] || { echo "run-smoke: $f is missing" >&2; exit 66; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
[ "$arch" = win32 ] && export WINEARCH=win32
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  # Stop this prefix's wineserver only, then drop the prefix.
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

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
