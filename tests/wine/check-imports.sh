#!/usr/bin/env bash
# Checks that a mingw build's tlxscan.dll and tlxscan.exe load on the oldest
# Windows they are for: every function in their import tables must be in
# tests/wine/allowed-imports.txt for this architecture, the PE header must
# ask for operating-system and subsystem version 4.0 (i686) or at most 5.2
# (x86_64), and the 32-bit DLL must have no TLS directory.
# Wine exports everything whatever version it imitates, so only the tables
# themselves can show this.
#   tests/wine/check-imports.sh BUILD_DIR i686|x86_64
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR i686|x86_64" >&2; exit 64; }
build=$1
arch=$2
case "$arch" in
  i686 | x86_64) objdump=$arch-w64-mingw32-objdump ;;
  *) echo "usage: $0 BUILD_DIR i686|x86_64" >&2; exit 64 ;;
esac
root=$(cd "$(dirname "$0")/../.." && pwd)
allowed=$root/tests/wine/allowed-imports.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "DLL function" for each entry of the list that names this architecture. An
# entry has four fields separated by "|": DLL and function, the binaries
# (i686, x86_64), the oldest systems that export it, and the source that says
# so. Every 32-bit entry must name Windows 95 and a Windows NT up to 4.0.
status=0
awk -F'|' -v arch="$arch" -v list="$allowed" '
  /^[[:space:]]*(#|$)/ { next }
  {
    for (i = 1; i <= NF; i++) gsub(/^[[:space:]]+|[[:space:]]+$/, "", $i)
    split($1, name, /[[:space:]]+/)
    if (NF != 4 || name[2] == "" || $3 == "" || $4 == "") {
      printf "check-imports: %s:%d: want \"DLL function | binaries | oldest systems | source\"\n",
        list, NR > "/dev/stderr"
      bad = 1
      next
    }
    if ($2 ~ /(^| )i686( |$)/ && ($3 !~ /Windows 95/ || $3 !~ /NT (3\.1|3\.5|3\.51|4\.0)([^0-9]|$)/)) {
      printf "check-imports: %s:%d: %s is listed for i686 but not as exported by Windows 95 and NT 4.0\n",
        list, NR, name[2] > "/dev/stderr"
      bad = 1
    }
    if ($2 ~ ("(^| )" arch "( |$)")) print toupper(name[1]), name[2]
  }
  END { exit bad }' "$allowed" | sort -u >"$work/allowed" || status=1

for binary in tlxscan.dll tlxscan.exe; do
  file=$build/bin/$binary
  [ -f "$file" ] || { echo "check-imports: $file is missing" >&2; exit 66; }
  "$objdump" -p "$file" >"$work/dump"

  # "DLL function" for every import; one imported by ordinal only is "#N".
  awk '
    /^[[:space:]]*DLL Name:/ { dll = toupper($3); next }
    /^[[:space:]]*vma:[[:space:]]+Hint\/Ord/ { table = 1; next }
    table && /^[[:space:]]*$/ { table = 0 }
    table { print dll, (NF >= 3 ? $3 : "#" $2) }' "$work/dump" | sort -u >"$work/imports"
  [ -s "$work/imports" ] || { echo "check-imports: $file: no import table read" >&2; exit 1; }

  if comm -23 "$work/imports" "$work/allowed" >"$work/extra" && [ -s "$work/extra" ]; then
    echo "check-imports: $file imports functions not in tests/wine/allowed-imports.txt for $arch:" >&2
    sed 's/^/  /' "$work/extra" >&2
    status=1
  fi

  # The versions the PE header asks for: exactly 4.0 on i686, at most 5.2
  # (Windows XP x64 / Server 2003) on x86_64.
  for field in OSystem Subsystem; do
    read -r major minor < <(awk -v f="$field" '$1 == "Major" f "Version" { major = $2 }
      $1 == "Minor" f "Version" { minor = $2 } END { print major + 0, minor + 0 }' "$work/dump")
    if [ "$arch" = i686 ] && [ "$major.$minor" != 4.0 ]; then
      echo "check-imports: $file: $field version $major.$minor in the PE header; Windows 95 and NT 4.0 need 4.0" >&2
      status=1
    elif [ "$arch" = x86_64 ] && [ $((major * 100 + minor)) -gt 502 ]; then
      echo "check-imports: $file: $field version $major.$minor in the PE header; 64-bit Windows XP needs at most 5.2" >&2
      status=1
    fi
  done
  # Windows 95 refuses to LoadLibrary a DLL with a TLS directory.
  if [ "$arch" = i686 ] && [ "$binary" = tlxscan.dll ] &&
    awk '$1 == "Entry" && $2 == 9 && $4 !~ /^0+$/ { found = 1 } END { exit !found }' "$work/dump"; then
    echo "check-imports: $file: a TLS directory in the PE header; Windows 95 cannot load the DLL" >&2
    status=1
  fi
  [ "$status" -eq 0 ] && echo "check-imports: $file ($arch): $(wc -l <"$work/imports") imports, all allowed"
done
exit "$status"
