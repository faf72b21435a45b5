# Sourced by tests/wine/e2e/run.sh and tested by plain-trace-test.sh.
# plain_trace: a trace (the tool's "#SEQ REQUEST: OUTCOME (TIME ms)" lines)
# without what differs between two runs of the same machine: the times, the
# sequence numbers and the number Wine gives the registered message. The ASPI
# manager's thread releases a request's semaphore while the library's thread
# may be entering its wait, so each thread's calls keep their own order: the
# releases come last. Every other line stays as it is; the drives and devices
# the prefix offers are the machine's alone (scripts/wine-prefix.sh), so none
# is left out.
plain_trace() {
  sed -E -e 's/ \([0-9.]+ ms\)$//' \
    -e 's/^(#[0-9]+ (RegisterWindowMessageA .*|PostMessageA)) 0x[0-9A-F]+:/\1 MESSAGE:/' \
    -e 's/^#[0-9]+ //' |
    awk '/^ReleaseSemaphore/ { released[n++] = $0; next } { print }
      END { for (i = 0; i < n; i++) print released[i] }'
}
# trace_names: what a line of plain_trace names: the request, its target, code
# and outcome; the buffer sizes are those of the build's layouts (32-bit under
# win32), the data those of the run.
trace_names() {
  sed -E 's/; .*$//; s/ in [0-9]+ out [0-9]+ returned [0-9]+:/:/'
}
