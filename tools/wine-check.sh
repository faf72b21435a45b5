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

# tlxscan.exe loads tlxscan.dll from its own folder only. alone/ holds the
# program without its DLL; run from cwd/, which holds the DLL, it must still
# refuse: the current folder is where a planted DLL would be found.
mkdir "$work/alone" "$work/cwd" "$work/other"
cp "$bin/tlxscan.exe" "$work/alone/"
cp "$bin/tlxscan.dll" "$work/cwd/"
# other/: the program beside a DLL of the other architecture, a stub built
# with the other mingw-w64 compiler.
case "$arch" in
  win32) bits=32-bit other_cc=x86_64-w64-mingw32-gcc ;;
  win64) bits=64-bit other_cc=i686-w64-mingw32-gcc ;;
esac
command -v "$other_cc" >/dev/null || { echo "wine-check: $other_cc is missing (mingw-w64)" >&2; exit 66; }
cp "$bin/tlxscan.exe" "$work/other/"
echo 'int tlxscan_stub;' >"$work/stub.c"
"$other_cc" -shared -o "$work/other/tlxscan.dll" "$work/stub.c"

failures=0
# check DIR EXPECTED-STATUS EXPECTED-TEXT ARGS...: runs tlxscan.exe in DIR;
# check_in DIR PROGRAM ... runs PROGRAM (a path) from DIR. A text that
# begins with "!" must not be in the output.
# Wine's background processes inherit stdout and stderr, so the output goes
# to a file that is read afterwards, never into a pipe.
check_in() {
  local dir=$1 program=$2 expected=$3 text=$4
  shift 4
  local log=$work/out.log status=0 found=1
  (cd "$dir" && timeout 300 "$wine" "$program" "$@") >"$log" 2>&1 </dev/null || status=$?
  case "$text" in
    !*) ! tr -d '\r' <"$log" | grep -qF -- "${text#!}" || found=0 ;;
    *) tr -d '\r' <"$log" | grep -qF -- "$text" || found=0 ;;
  esac
  if [ "$status" -ne "$expected" ] || [ "$found" -eq 0 ]; then
    echo "FAIL ${program#"$work"/} $* (in ${dir#"$work"/}, $arch): status $status, expected $expected and \"$text\"; output:"
    sed 's/^/  /' "$log"
    failures=$((failures + 1))
  else
    echo "ok   ${program#"$work"/} $* (in ${dir#"$work"/})"
  fi
}
check() {
  local dir=$1
  shift
  check_in "$dir" tlxscan.exe "$@"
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
check "$bin" 0 "No storage controllers found." list --brief
check "$bin" 0 "Usage: tlxscan" --help
# Only the exit statuses that can occur on Windows: no machine or scenario files.
check "$bin" 0 "69 tlxscan.dll cannot be loaded" --help
check "$bin" 0 "!65 invalid machine" --help
check "$bin" 0 "!66 input file" query --help
check "$bin" 0 "tlxscan 0." --version
check "$bin" 64 "tlxscan query: a lun key has 4 bytes" query lun 0 0
check "$bin" 64 "tlxscan: unexpected arguments 'replay', 'examples/failing-disk.replay': scenario files are replayed only by the host build" replay examples/failing-disk.replay
check "$bin" 64 "tlxscan list: unexpected arguments '--machine', 'examples/nt-server.json': machine files are read only by the host build" list --machine examples/nt-server.json
# Run from another folder, it finds the DLL beside itself.
check_in "$work" "$(cd "$bin" && pwd)/tlxscan.exe" 0 "No storage controllers found." list
check "$work/alone" 69 "cannot load tlxscan.dll: there is none in"
check_in "$work/cwd" "$work/alone/tlxscan.exe" 69 "cannot load tlxscan.dll: there is none in"
check "$work/other" 69 "in $(wine_path "$work/other") is not a $bits DLL (Windows error 193)"

if [ "$failures" -ne 0 ]; then
  echo "wine-check: $failures check(s) failed ($arch)" >&2
  exit 1
fi
echo "wine-check: all checks passed ($arch)"
