#!/usr/bin/env bash
# Shows that tests/wine/check-imports.sh refuses binaries that would not load
# on the oldest systems of an architecture, and passes one that would: for
# each case a tlxscan.dll and a tlxscan.exe, linked without the run-time, that
# import one function, some with a newer PE header or a TLS directory.
#   tests/wine/check-imports-test.sh i686|x86_64
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 i686|x86_64" >&2; exit 64; }
arch=$1
case "$arch" in
  i686 | x86_64) cc=$arch-w64-mingw32-gcc-win32 ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 64 ;;
esac
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | imported function | link flags | expected on i686 | expected on x86_64,
# where the expectation is "pass" or a text that the refusal must contain.
cases=(
  "allowed|CloseHandle||pass|pass"
  "Windows Vista|GetTickCount64||KERNEL32.DLL GetTickCount64|KERNEL32.DLL GetTickCount64"
  "wide form|GetModuleHandleW||KERNEL32.DLL GetModuleHandleW|pass"
  "Windows Vista header|CloseHandle|-Wl,--major-subsystem-version,6,--minor-subsystem-version,0|Subsystem version 6.0|Subsystem version 6.0"
  "static TLS|CloseHandle|-DSTATIC_TLS|tlxscan.dll: a TLS directory|pass"
)

cat >"$work/fixture.c" <<'SOURCE'
#include <windows.h>
void *Imported(void) { return (void *)&IMPORTED; }
int Start(void) { return 0; }
#ifdef STATIC_TLS
const IMAGE_TLS_DIRECTORY _tls_used = {0}; /* the linker makes it the TLS directory */
#endif
SOURCE
entry_symbol=Start
[ "$arch" = i686 ] && entry_symbol=_Start
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name function flags on_i686 on_x86_64 <<<"$entry"
  [ "$arch" = i686 ] && expected=$on_i686 || expected=$on_x86_64
  dir=$work/case
  rm -rf "$dir" && mkdir -p "$dir/bin"
  for output in tlxscan.exe tlxscan.dll; do
    shared=()
    [ "$output" = tlxscan.dll ] && shared=(-shared)
    # shellcheck disable=SC2086  # the flags are words
    "$cc" "${shared[@]}" -nostdlib -nostartfiles -Wl,--entry,"$entry_symbol" $flags -DIMPORTED="$function" \
      -o "$dir/bin/$output" "$work/fixture.c" -lkernel32
  done
  status=0
  "$root/tests/wine/check-imports.sh" "$dir" "$arch" >"$work/out" 2>&1 || status=$?
  if [ "$expected" = pass ]; then
    [ "$status" -eq 0 ] && continue
  elif [ "$status" -eq 1 ] && grep -qF "$expected" "$work/out"; then
    continue
  fi
  echo "check-imports-test: $arch, $name ($function $flags): expected \"$expected\", got status $status:" >&2
  sed 's/^/  /' "$work/out" >&2
  failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || exit 1
echo "check-imports-test: $arch: all ${#cases[@]} cases as expected"
