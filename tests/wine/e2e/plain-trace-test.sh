#!/usr/bin/env bash
# The filters of the Wine end-to-end test's trace comparison
# (tests/wine/e2e/plain-trace.sh) on the lines they must change, drop and
# keep: two traces of one machine that differ only in the times, the
# sequence numbers, the registered message's number and the order of the
# ASPI manager's releases compare equal; any other difference, a drive or a
# device among them, still shows.
#   tests/wine/e2e/plain-trace-test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=plain-trace.sh
. "$here/plain-trace.sh"
failures=0
# same|differ NAME A B: A and B (lines, \n-separated) after FILTER compare as said.
expect() {
  local want=$1 name=$2 filter=$3 a b got
  a=$(printf '%b\n' "$4" | $filter)
  b=$(printf '%b\n' "$5" | $filter)
  if [ "$a" = "$b" ]; then got=same; else got=differ; fi
  if [ "$got" = "$want" ]; then
    echo "ok   $filter: $name"
  else
    echo "FAIL $filter: $name: expected $want, got $got:"
    printf '  %s\n' "$a" "--" "$b"
    failures=$((failures + 1))
  fi
}
register='#2 RegisterWindowMessageA TLXNFY:  Device info requested'
open_z='CreateFileA \\\\.\\Z: access 0xC0000000'
close_z='CloseHandle \\\\.\\Z:'
ioctl='DeviceIoControl \\\\.\\C: IOCTL_SCSI_GET_INQUIRY_DATA (0x4100C)'
expect same "times and sequence numbers" plain_trace \
  "#1 $open_z: failed, error 2 (0.001 ms)" "#7 $open_z: failed, error 2 (12.5 ms)"
expect same "the registered message's number" plain_trace \
  "$register 0xC1A5: ok (0.002 ms)\n#9 PostMessageA 0xC1A5: ok" \
  "$register 0xC0F3: ok (0.100 ms)\n#9 PostMessageA 0xC0F3: ok"
expect same "the manager's releases after the library's calls" plain_trace \
  "#4 CreateSemaphoreA semaphore: ok\n#5 ReleaseSemaphore semaphore: ok\n#6 WaitForSingleObject semaphore 2000: ok" \
  "#4 CreateSemaphoreA semaphore: ok\n#5 WaitForSingleObject semaphore 2000: ok\n#6 ReleaseSemaphore semaphore: ok"
expect differ "a drive the library opened in one run only" plain_trace \
  "#1 $open_z: failed, error 2" "#1 $open_z: ok\n#2 $close_z: ok"
expect differ "a drive refused for another reason" plain_trace \
  "#1 $open_z: failed, error 2" "#1 $open_z: failed, error 5"
expect differ "a message's wParam" plain_trace \
  "#9 PostMessageA 0xC1A5: ok; 4 0" "#9 PostMessageA 0xC1A5: ok; 3 0"
expect differ "the order of the library's own calls" plain_trace \
  "$open_z: ok\n$close_z: ok" "$close_z: ok\n$open_z: ok"
expect same "buffer sizes and data" trace_names \
  "$ioctl in 0 out 512 returned 156: ok; [01 00]" "$ioctl in 0 out 1024 returned 160: ok; [02 00]"
expect differ "an outcome" trace_names \
  "$ioctl in 0 out 512 returned 156: ok; [01 00]" "$ioctl in 0 out 512 returned 156: failed, error 1"
[ "$failures" -eq 0 ] || { echo "plain-trace-test: $failures case(s) failed" >&2; exit 1; }
echo "plain-trace-test: the trace filters drop only what they must"
