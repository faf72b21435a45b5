#!/usr/bin/env bash
# The end-to-end test of a mingw build under Wine: tlxscan.dll against the
# hardware doubles (the port-driver double for the Windows NT machines, the
# ASPI manager double and the VWIN32 answer for the Windows 98 ones), for
# every example machine, checked against what the host build reports for the
# same machine file.
#   tests/wine/e2e/run.sh BUILD_DIR win32|win64 [HOST_BUILD_DIR]
# The host half (tests/wine/e2e/host: the library, the simulator and the
# table compiler, built with the build machine's compiler) goes to
# HOST_BUILD_DIR, by default BUILD_DIR/e2e-host; it may be shared by builds,
# and a host build of the whole tree (build/host64) serves as well.
# One throwaway prefix per run (32-bit for win32, 64-bit for win64,
# scripts/wine-prefix.sh: no drive but C: and the build machine's root as B:),
# with the double installed as a kernel driver service; the machines run one
# after the other in it, each with the drives it describes and no other.
# After each machine's walks, tlxscan.exe captures the machine and traces a
# listing while the doubles serve it; the host tool then replays
# the capture: its records and its request log (broadcasts included) must be
# those of the original machine file, a capture taken with --redact must list
# the same tree without the serial numbers, and the trace under Wine must name
# the requests of the host's request log. Exit status 0 when every machine matched.
set -euo pipefail

root=$(cd "$(dirname "$0")/../../.." && pwd)
# shellcheck source=../../../scripts/wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
[ $# -ge 2 ] && [ $# -le 3 ] || wine_usage
host=${3:-$1/e2e-host}
wine_prefix_setup "$1" "$2" tlxscan.dll tlxscan.exe tlxscan_wine_e2e.exe tlxdouble.sys

jobs=${TLXSCAN_JOBS:-$(nproc)}
# A host build of the whole tree (with its tests) serves as it is; any other
# folder holds a build of the host half's own project.
if grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$host/CMakeCache.txt" 2>/dev/null; then
  tool=$host/tools/tlxscan
  : >"$work/host.log"
else
  tool=$host/tlxscan/tools/tlxscan
  cmake -S "$root/tests/wine/e2e/host" -B "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/host.log" 2>&1
fi &&
  cmake --build "$host" --target tlxscan_e2e_expect tlxscan -j "$jobs" >>"$work/host.log" 2>&1 || {
  cat "$work/host.log"
  echo "run.sh: the host half does not build" >&2
  exit 1
}
# Every example machine; the doubles serve no faults. Windows 95/98/Me
# machines run in the 32-bit prefix only, with Version=win98.
machines=()
win9x=()
for file in "$root"/examples/*.json; do
  m=$(basename "$file" .json)
  mkdir -p "$work/$m"
  status=0
  "$host/tlxscan_e2e_expect" "$file" "$work/$m" 2>"$work/$m.expect.log" || status=$?
  case "$status" in
    0)
      if ! grep -qx 'family win9x' "$work/$m/expect.txt"; then
        # The prefix's C: holds the system: a machine must describe it, so
        # that the double answers for it.
        if grep -q '^volumes .*C' "$work/$m/expect.txt"; then
          machines+=("$m")
        else
          echo "wine e2e ($arch): skip $m: it has no volume C:, and Wine's would answer"
        fi
      elif [ "$arch" != win32 ]; then
        echo "wine e2e ($arch): skip $m: Windows 95/98/Me programs are 32-bit"
      elif [ $(($(awk '$1 == "drives" { print $2 }' "$work/$m/expect.txt") & 4)) -eq 0 ]; then
        echo "wine e2e ($arch): skip $m: it has no drive C:, and Wine's would be listed"
      else
        win9x+=("$m")
      fi
      ;;
    3) echo "wine e2e ($arch): skip $m: $(cat "$work/$m.expect.log")" ;;
    *) cat "$work/$m.expect.log"; echo "run.sh: cannot compile $file" >&2; exit 1 ;;
  esac
done
[ ${#machines[@]} -gt 0 ] || { echo "run.sh: no Windows NT example machine to run" >&2; exit 1; }

# Wine's background processes inherit stdout and stderr: its output goes to
# files that are read afterwards, never into a pipe.
w() { timeout 120 "$wine" "$@" >>"$work/wine.log" 2>&1 </dev/null; }
start=$SECONDS
cp "$bin/tlxdouble.sys" "$WINEPREFIX/drive_c/windows/system32/drivers/"
w sc create tlxdouble type= kernel start= demand error= normal \
  binPath= 'C:\windows\system32\drivers\tlxdouble.sys'
# A service is kept once the prefix's wineserver has written the registry.
timeout 60 /usr/lib/wine/wineserver -w || true
echo "wine e2e ($arch): prefix ready in $((SECONDS - start)) s"

failures=0
# shellcheck source=plain-trace.sh
. "$root/tests/wine/e2e/plain-trace.sh"
host_trace() { "$tool" --machine "$1" trace | plain_trace; }
host_records() { "$tool" --json --machine "$1" list | grep -v '"path"\|"source"'; }

# check_capture NAME: the capture taken under Wine replays on the host as the
# example does, and the trace under Wine names the host's requests.
check_capture() {
  local m=$1 d=$work/$1 problem=
  # The Windows 95/98/Me machines run from a copy on C:.
  [ -e "$d/captured.json" ] || d=$WINEPREFIX/drive_c/e2e98/$m
  if [ ! -s "$d/captured.json" ] || [ ! -s "$d/redacted.json" ] || [ ! -s "$d/trace.txt" ]; then
    problem="tlxscan.exe wrote no capture or no trace"
  elif ! diff <(host_records "$root/examples/$m.json") <(host_records "$d/captured.json") \
      >"$d/records.diff" 2>&1; then
    problem="the capture's records differ (records.diff)"
  elif ! diff <(host_trace "$root/examples/$m.json") <(host_trace "$d/captured.json") \
      >"$d/requests.diff" 2>&1; then
    problem="the capture's requests differ (requests.diff)"
  elif ! diff <(host_records "$root/examples/$m.json" | grep -v '"serial_number"') \
      <(host_records "$d/redacted.json" | grep -v '"serial_number"') >"$d/redacted.diff" 2>&1; then
    problem="the redacted capture's tree differs (redacted.diff)"
  elif serial=$(serial_left "$root/examples/$m.json" "$d/redacted.json"); then
    problem="the redacted capture holds the serial number $serial"
  elif ! diff <(host_trace "$root/examples/$m.json" | trace_names) \
      <(tr -d '\r' <"$d/trace.txt" | plain_trace | trace_names) \
      >"$d/trace.diff" 2>&1; then
    problem="the trace under Wine differs from the host's request log (trace.diff)"
  fi
  if [ -n "$problem" ]; then
    echo "FAIL wine capture $m ($arch): $problem"
    sed 's/^/    /' "$d"/*.diff 2>/dev/null | head -20
    failures=$((failures + 1))
  else
    echo "  $m: ok   capture replays, trace agrees ($(wc -l <"$d/trace.txt") requests)"
  fi
}
# The first serial number of the machine's listing that FILE still holds, as
# text or as the capture's hex bytes; status 1 when it holds none.
serial_left() {
  local serial hex
  while IFS= read -r serial; do
    hex=$(printf '%s' "$serial" | od -An -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' |
      tr 'a-f' 'A-F')
    if grep -qF -e "$serial" -e "$hex" "$2"; then
      printf '%s\n' "$serial"
      return 0
    fi
  done < <(host_records "$1" | sed -nE 's/^ *"serial_number": " *([^"]*[^ "]) *",?$/\1/p')
  return 1
}

# run_machine NAME DIR WINDOWS-DIR [ENV...]: runs the test program in DIR on
# the compiled machine in WINDOWS-DIR, then tlxscan.exe capture and trace.
run_machine() {
  local m=$1 dir=$2 data=$3 log=$work/$1.log status=0
  shift 3
  (cd "$dir" && env "$@" timeout 300 "$wine" tlxscan_wine_e2e.exe "$data" \
    --run "tlxscan.exe capture --out $data\\captured.json" \
    --run "tlxscan.exe capture --redact --out $data\\redacted.json" \
    --run "tlxscan.exe trace --trace $data\\trace.txt list") >"$log" 2>&1 </dev/null ||
    status=$?
  tr -d '\r' <"$log" | grep -E '^(ok|FAIL|walk) ' | sed "s|^|  $m: |" || true
  if [ "$status" -ne 0 ]; then
    echo "FAIL wine e2e $m ($arch): status $status; the program's output:"
    sed 's/^/    /' "$log"
    failures=$((failures + 1))
  else
    check_capture "$m"
  fi
}

for m in "${machines[@]}"; do
  run_machine "$m" "$bin" "$(wine_path "$work/$m")"
done

if [ ${#win9x[@]} -gt 0 ]; then
  # Windows 98: GetVersionExA reports platform 1; the program runs from C:,
  # so that the drive letters can be the machine's (GetLogicalDrives lists
  # the prefix's dosdevices; C: stays, it is the system's).
  w reg add 'HKCU\Software\Wine' /v Version /d win98 /f
  timeout 60 /usr/lib/wine/wineserver -w || true
  run98=$WINEPREFIX/drive_c/e2e98
  mkdir -p "$run98"
  cp "$bin/tlxscan.dll" "$bin/tlxscan.exe" "$bin/tlxscan_wine_e2e.exe" \
    "$build/wine-e2e/WNASPI32.DLL" "$run98/"
  for m in "${win9x[@]}"; do
    cp -r "$work/$m" "$run98/"
    mask=$(awk '$1 == "drives" { print $2 }' "$work/$m/expect.txt")
    for n in $(seq 0 25); do
      letter=$(printf "\\$(printf %03o $((97 + n)))")
      [ "$letter" = c ] && continue
      rm -f "$WINEPREFIX/dosdevices/$letter:"
      if [ $(((mask >> n) & 1)) -eq 1 ]; then ln -s ../drive_c "$WINEPREFIX/dosdevices/$letter:"; fi
    done
    run_machine "$m" "$run98" "C:\\e2e98\\$m" WINEDLLOVERRIDES="wnaspi32=n;vwin32.vxd="
  done
fi
echo "wine e2e ($arch): $((${#machines[@]} + ${#win9x[@]})) machines, $failures failed, $((SECONDS - start)) s under Wine"
[ "$failures" -eq 0 ]
