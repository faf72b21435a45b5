#!/usr/bin/env bash
# Checks the export table and the imports of a mingw build's tlxscan.dll:
# exactly the names and ordinals of src/tlxscan.def, undecorated; on i686 each
# export defined as a stdcall function (_Name@N in the objects); nothing
# imported but system DLLs. DLL names another DLL with the same exports (the
# simulator library, tlxscan-sim.dll) in place of BUILD_DIR/bin/tlxscan.dll.
#   tests/wine/check-exports.sh BUILD_DIR i686|x86_64 [DLL]
set -euo pipefail

[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR i686|x86_64 [DLL]" >&2; exit 64; }
build=$1
arch=$2
case "$arch" in
  i686 | x86_64) tools=$arch-w64-mingw32 ;;
  *) echo "usage: $0 BUILD_DIR i686|x86_64" >&2; exit 64 ;;
esac
root=$(cd "$(dirname "$0")/../.." && pwd)
dll=${3:-$build/bin/tlxscan.dll}
[ -f "$dll" ] || { echo "check-exports: $dll is missing" >&2; exit 66; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tools-objdump" -p "$dll" >"$work/dump"

# "Name @ordinal" lines of the .def, and the same pairs from the export table.
sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*@\([0-9][0-9]*\).*/\1 \2/p' \
  "$root/src/tlxscan.def" | sort >"$work/expected"
awk '
  /^Export Address Table -- Ordinal Base/ { base = $NF }
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  names && /^[[:space:]]*$/ { names = 0 }
  names && match($0, /\[ *[0-9]+\]/) {
    index_ = substr($0, RSTART + 1, RLENGTH - 2) + 0
    print $NF, index_ + base
  }' "$work/dump" | sort >"$work/actual"

status=0
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  echo "check-exports: $dll: export table differs from src/tlxscan.def (- .def, + DLL):" >&2
  cat "$work/diff" >&2
  status=1
fi

if [ "$arch" = i686 ]; then
  "$tools-nm" -g --defined-only "$build/libtlxscan_core.a" >"$work/symbols" 2>/dev/null
  while read -r name _; do
    if ! grep -Eq " T _${name}@[0-9]+$" "$work/symbols"; then
      echo "check-exports: $name is not defined as a stdcall function (_$name@N)" >&2
      status=1
    fi
  done <"$work/expected"
fi

# Imports: system DLLs only, every one present on Windows 95 and NT 4.0; the
# C and C++ run-times are linked in.
allowed=" KERNEL32.DLL USER32.DLL ADVAPI32.DLL MSVCRT.DLL "
while read -r imported; do
  case "$allowed" in
    *" $imported "*) ;;
    *)
      echo "check-exports: $dll imports $imported, which is not a system DLL (allowed:$allowed)" >&2
      status=1
      ;;
  esac
done < <(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' "$work/dump" | tr '[:lower:]' '[:upper:]')

[ "$status" -eq 0 ] && echo "check-exports: $dll ($arch): $(wc -l <"$work/expected") exports as in src/tlxscan.def, system DLLs imported only"
exit "$status"
