#!/usr/bin/env bash
# Runs the Windows build of the tlxscan tool under Wine, headless, in a
# throwaway prefix that is removed afterwards. Wine's machine has no SCSI port
# devices, so every command must answer "nothing found" and succeed.
#   tools/wine-check.sh BUILD_DIR win32|win64
# win32 runs an i686 build with /usr/lib/wine/wine in a 32-bit prefix, win64
# an x86_64 build with /usr/lib/wine/wine64. Exit status 0 when every check
# holds, 1 otherwise (66 when a file is missing, 64 for a wrong call).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../scripts/wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
[ $# -eq 2 ] || wine_usage
wine_prefix_setup "$1" "$2" tlxscan.exe tlxscan.dll

# Without tlxscan.dll beside it, the tool must say so and exit 69.
mkdir "$work/alone"
cp "$bin/tlxscan.exe" "$work/alone/"

failures=0
# check DIR EXPECTED-STATUS EXPECTED-TEXT ARGS...: runs tlxscan.exe in DIR.
# Wine's background processes inherit stdout and stderr, so the output goes
# to a file that is read afterwards, never into a pipe.
check() {
  local dir=$1 expected=$2 text=$3
  shift 3
  local log=$work/out.log status=0
  (cd "$dir" && timeout 300 "$wine" tlxscan.exe "$@") >"$log" 2>&1 </dev/null || status=$?
  if [ "$status" -ne "$expected" ] || ! tr -d '\r' <"$log" | grep -qF -- "$text"; then
    echo "FAIL tlxscan.exe $* (in ${dir#"$work"/}, $arch): status $status, expected $expected and \"$text\"; output:"
    sed 's/^/  /' "$log"
    failures=$((failures + 1))
  else
    echo "ok   tlxscan.exe $* (in ${dir#"$work"/})"
  fi
}

check "$bin" 0 "No storage controllers found."
check "$bin" 0 "No storage controllers found." list
check "$bin" 0 '"controllers": []' --json
check "$bin" 0 '"exit_status": 0' list --json
check "$bin" 0 "status 10 QueryNotFound" query controller 0 --selector 2
check "$bin" 0 "status 10 QueryNotFound" query lun 0 0 0 0
check "$bin" 0 '"status_name": "QueryNotFound"' query disk 0 0 0 0 --selector 1 --json
check "$bin" 0 "stopped after 2 polls (count)" watch --count 2 --interval 0.2
check "$bin" 0 '"event":"end"' watch --duration 0.3 --interval 0.1 --json
check "$bin" 0 "Usage: tlxscan" --help
check "$bin" 0 "tlxscan 0." --version
check "$bin" 64 "a lun key has 4 bytes" query lun 0 0
check "$bin" 64 "replay" replay examples/failing-disk.replay
check "$work/alone" 69 "cannot load tlxscan.dll"

if [ "$failures" -ne 0 ]; then
  echo "wine-check: $failures check(s) failed ($arch)" >&2
  exit 1
fi
echo "wine-check: all checks passed ($arch)"
