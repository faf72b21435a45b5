#!/usr/bin/env bash
# Checks the ZIP package of a mingw build (cmake --build BUILD_DIR --target
# package) the way a consumer meets it: the archive holds exactly the expected
# files under one top folder; every file that a shipped text (or the tool's
# own help) names, and every relative link in one, is in the package; the
# header compiles as C99 and C++98, carries the project's version and the
# record layouts of docs/api.md; the binaries are stripped and their debug
# information, beside them, is found through their debug links; the C example
# (LoadLibraryA), the CMake consumer (find_package, import library), a client
# written from the package's README (linked with its own command) and a client
# linked by Microsoft-style tools (clang, lld-link) against tlxscan.lib alone
# build against the unpacked package; then, under Wine, the version resources
# read back and all four clients run, the C example while the broadcast is
# posted.
#   tests/package/check-package.sh BUILD_DIR i686|x86_64 win32|win64
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR i686|x86_64 win32|win64" >&2
  exit 64
}
[ $# -eq 3 ] || usage
case "$2" in i686 | x86_64) ;; *) usage ;; esac
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../../scripts/wine-prefix.sh
. "$root/scripts/wine-prefix.sh"
machine=$2
triple=$machine-w64-mingw32
version=$(sed -n 's/^project(tlxscan VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
top=tlxscan-$version-$machine
zip=$(cd "$1" && pwd)/$top.zip
[ -f "$zip" ] || { echo "check-package: $zip is missing" >&2; exit 66; }
wine_prefix_setup "$1" "$3" tlxscan_version_info.exe tlxscan_post_broadcast.exe

step() { echo "check-package ($machine): $*"; }
fail() {
  echo "check-package ($machine): $*" >&2
  exit 1
}

step "file list of $(basename "$zip")"
cat >"$work/expected" <<LIST
$top/CHANGELOG.md
$top/LICENSE
$top/README.md
$top/bin/tlxscan.dll
$top/bin/tlxscan.dll.debug
$top/bin/tlxscan.exe
$top/bin/tlxscan.exe.debug
$top/docs/api.md
$top/docs/capture.md
$top/docs/machine-format.md
$top/docs/multi-bus-ports.md
$top/docs/replay-format.md
$top/docs/tool.md
$top/docs/windows-systems.md
$top/examples/c/list_units.c
$top/examples/cmake/CMakeLists.txt
$top/examples/cmake/count_controllers.cpp
$top/examples/csharp/ListUnits.cs
$top/examples/csharp/Tlxscan.cs
$top/examples/failing-disk-watch.json
$top/examples/nt-server.json
$top/examples/python/list_units.py
$top/examples/python/tlxscan.py
$top/include/tlxscan.h
$top/include/tlxscan_version.h
$top/lib/cmake/tlxscan/tlxscanConfig.cmake
$top/lib/cmake/tlxscan/tlxscanConfigVersion.cmake
$top/lib/libtlxscan.dll.a
$top/lib/tlxscan.def
$top/lib/tlxscan.lib
LIST
# The simulator library and its machines, in the 64-bit package.
if [ "$machine" = x86_64 ]; then
  cat >>"$work/expected" <<LIST
$top/bin/tlxscan-sim.dll
$top/bin/tlxscan-sim.dll.debug
$top/docs/testing-clients.md
$top/machines/failing-disk-watch.json
$top/machines/nt-server.json
$top/machines/win98-aspi.json
LIST
fi
cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort >"$work/actual"
LC_ALL=C sort -o "$work/expected" "$work/expected"
diff -u "$work/expected" "$work/actual" >&2 || fail "the archive's files differ (- expected, + archive)"
(cd "$work" && cmake -E tar xf "$zip")
package=$work/$top
cmp -s "$package/lib/tlxscan.def" "$root/src/tlxscan.def" || fail "lib/tlxscan.def is not src/tlxscan.def"
cmp -s "$package/README.md" "$root/cmake/package/README.md" ||
  fail "README.md is not the package's own (cmake/package/README.md)"

# The anchors of a Markdown file's headings, as GitHub makes them: lower case,
# punctuation dropped, blanks as hyphens.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' | sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

step "every file the shipped texts name is in the package"
# A name is a path under one of the package's own folders (docs/, examples/,
# include/, lib/, bin/) standing on its own, not the tail of a longer path; a
# link is a relative Markdown link, read from the folder of its text. Paths of
# the source tree (src/, tools/, tests/, ...) are named as such and not looked
# for. The tool's help and messages name documents too.
# The texts are the same in both packages: in the 32-bit one, names of what
# only the 64-bit package holds (the simulator library, its machines and its
# page) are not looked for.
only64='^(bin/tlxscan-sim\.dll(\.debug)?|docs/testing-clients\.md|machines/.*)$'
named() {
  [ "$machine" = i686 ] && [[ "$1" =~ $only64 ]] && return 0
  [ -e "$package/$1" ] || compgen -G "$package/$1" >/dev/null
}
: >"$work/unresolved"
while IFS= read -r -d '' text; do
  name=${text#"$package"/}
  { grep -oE '\]\([^)[:space:]]+\)' "$text" || true; } | sed -E 's/^\]\(//; s/\)$//' |
    while IFS= read -r link; do
      case "$link" in *://* | mailto:*) continue ;; esac
      target=${link%%#*}
      target=$(dirname "$text")/${target:-$(basename "$text")}
      relative=$(realpath -m --relative-to="$package" "$target")
      if [ "$machine" = i686 ] && [[ "$relative" =~ $only64 ]]; then
        continue
      elif [ ! -e "$target" ]; then
        echo "$name: link $link" >>"$work/unresolved"
      elif [ "$link" != "${link#*#}" ] && ! anchors "$target" | grep -qxF -- "${link#*#}"; then
        echo "$name: link $link (no such heading)" >>"$work/unresolved"
      fi
    done
  { grep -oE '(^|[^A-Za-z0-9_./-])(docs|examples|include|lib|bin)/[A-Za-z0-9_./*-]*' "$text" || true; } |
    sed -E 's/^[^a-z]//; s/[.,]+$//' | while IFS= read -r path; do
      # A name with * stands for the files it matches.
      named "$path" || echo "$name: $path" >>"$work/unresolved"
    done
done < <(find "$package" -type f \( -name '*.md' -o -name '*.h' -o -name '*.c' -o -name '*.cpp' \
  -o -name '*.cmake' -o -name CMakeLists.txt \) -print0)
{ LC_ALL=C grep -aoE '(docs|examples)/[A-Za-z0-9_-]+\.(md|json|replay)' "$package/bin/tlxscan.exe" || true; } |
  sort -u | while IFS= read -r path; do
    [ -e "$package/$path" ] || echo "bin/tlxscan.exe: $path" >>"$work/unresolved"
  done
if [ -s "$work/unresolved" ]; then
  sort -u "$work/unresolved" | sed 's/^/  /' >&2
  fail "the texts above name files that are not in the package"
fi

step "the header as C99 and as C++98, its version and its record layouts"
for compile in "$triple-gcc -std=c99 -x c" "$triple-g++ -std=c++98 -x c++"; do
  $compile -Wall -Wextra -Wpedantic -Werror -fsyntax-only "$package/include/tlxscan.h"
done
printf '#include "tlxscan.h"\nTLXSCAN_VERSION_MAJOR TLXSCAN_VERSION_MINOR TLXSCAN_VERSION_PATCH %s\n' \
  TLXSCAN_VERSION_STRING | "$triple-gcc" -E -P -I"$package/include" -x c - | tail -n 1 >"$work/version"
[ "$(cat "$work/version")" = "${version//./ } \"$version\"" ] ||
  fail "the header gives the version $(cat "$work/version"), the project $version"
"$root/tests/package/check-header-layout.sh" "$package/docs/api.md" "$package/include" \
  "$triple-gcc" -std=c99 -Wall -Wextra -Wpedantic -Werror

step "the binaries stripped, their debug information beside them"
binaries="tlxscan.dll tlxscan.exe"
[ "$machine" = x86_64 ] && binaries="$binaries tlxscan-sim.dll"
for binary in $binaries; do
  file=$package/bin/$binary
  if "$triple-objdump" -h "$file" | grep -q ' \.debug_'; then fail "bin/$binary is not stripped"; fi
  "$triple-objdump" -h "$file.debug" | grep -q ' \.debug_info ' ||
    fail "bin/$binary.debug has no .debug_info"
  "$triple-objdump" -s -j .gnu_debuglink "$file" | grep -qF "${binary:0:12}" ||
    fail "bin/$binary has no debug link"
done
# A debugger given a stripped binary alone finds its source lines by the link.
probes=("tlxscan.dll GetScsiLunEx src/frame/exports.cpp" "tlxscan.exe main tools/main.cpp")
[ "$machine" = x86_64 ] && probes+=("tlxscan-sim.dll GetScsiLunEx src/frame/exports.cpp")
for probe in "${probes[@]}"; do
  read -r binary function source <<<"$probe"
  gdb -nx -batch -ex "info line $function" "$package/bin/$binary" >"$work/gdb.log" 2>&1 || true
  grep -qF "$source" "$work/gdb.log" ||
    { cat "$work/gdb.log" >&2; fail "gdb finds no source line of $function in bin/$binary"; }
done

run=$work/run
mkdir "$run"
cp "$package/bin/tlxscan.dll" "$run/"

step "examples/c with $triple-gcc"
"$triple-gcc" -std=c99 -Wall -Wextra -Wpedantic -Werror -O2 -static -I"$package/include" \
  "$root/examples/c/list_units.c" -o "$run/list_units.exe"

step "examples/cmake with find_package(tlxscan)"
toolchain=$root/cmake/toolchain-mingw-$machine.cmake
cmake -S "$root/examples/cmake" -B "$work/consumer" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dtlxscan_DIR="$package/lib/cmake/tlxscan" \
  >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "the consumer does not configure"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "the consumer does not build"; }
cp "$work/consumer/count_controllers.exe" "$run/"
# The package of the other pointer size must not be taken.
other=$([ "$machine" = i686 ] && echo x86_64 || echo i686)
if cmake -S "$root/examples/cmake" -B "$work/wrong" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$other.cmake" \
  -Dtlxscan_DIR="$package/lib/cmake/tlxscan" >"$work/wrong.log" 2>&1; then
  fail "an $other build accepted the $machine package"
fi

step "the README's client: mingw-w64 with the README's command, and as C++98"
# README.md: <triple>-gcc -I PACKAGE/include app.c -L PACKAGE/lib -ltlxscan -o app.exe
"$triple-gcc" -std=c99 -Wall -Wextra -Wpedantic -Werror -I "$package/include" \
  "$root/tests/package/package_client.c" -L "$package/lib" -ltlxscan -o "$run/package_client.exe"
"$triple-g++" -std=c++98 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c++ \
  -I "$package/include" "$root/tests/package/package_client.c"

step "a client linked by lld-link against tlxscan.lib"
msvc_machine=$([ "$machine" = i686 ] && echo x86 || echo x64)
clang-14 --target="$machine-pc-windows-msvc" -ffreestanding -fno-stack-protector -O1 -Wall -Werror \
  -I"$package/include" -c "$root/tests/package/msvc_client.c" -o "$work/msvc_client.obj"
lld-link -nologo -nodefaultlib -entry:start -subsystem:console -machine:"$msvc_machine" \
  -out:"$run/msvc_client.exe" "$work/msvc_client.obj" "$package/lib/tlxscan.lib"

# Wine's background processes inherit stdout and stderr: output goes to a
# file that is read afterwards, never into a pipe.
# wine_run EXPECTED-STATUS PROGRAM ARGS...: runs PROGRAM in $run, output in $log.
log=$work/wine.log
wine_run() {
  local expected=$1 status=0
  shift
  (cd "$run" && timeout 120 "$wine" "$@") >"$log" 2>&1 </dev/null || status=$?
  tr -d '\r' <"$log" >"$log.text"
  sed 's/^/  /' "$log.text"
  [ "$status" -eq "$expected" ] || fail "$1 exited with $status, expected $expected"
}
expect() {
  grep -qxF -- "$1" "$log.text" || fail "no line \"$1\""
}

step "version resources under Wine"
cp "$package/bin/tlxscan.exe" "$bin/tlxscan_version_info.exe" "$run/"
if [ "$machine" = x86_64 ]; then
  cp "$package/bin/tlxscan-sim.dll" "$run/"
  wine_run 0 tlxscan_version_info.exe tlxscan.dll tlxscan.exe tlxscan-sim.dll
  expect "  OriginalFilename: tlxscan-sim.dll"
  [ "$(grep -cxF "  fixed file version $version.0" "$log.text")" -eq 3 ] ||
    fail "tlxscan-sim.dll does not carry the version $version"
else
  wine_run 0 tlxscan_version_info.exe tlxscan.dll tlxscan.exe
fi
for line in "  fixed file version $version.0" "  fixed product version $version.0" \
  "  ProductName: tlxscan" "  FileVersion: $version" "  ProductVersion: $version" \
  "  FileDescription: tlxscan mass-storage discovery library" \
  "  FileDescription: tlxscan command-line tool" "  OriginalFilename: tlxscan.dll" \
  "  OriginalFilename: tlxscan.exe" "  file type 2" "  file type 1"; do
  expect "$line"
done
grep -qE '^  LegalCopyright: Copyright \(c\) [0-9]{4} ' "$log.text" || fail "no copyright"

step "examples/c under Wine, with broadcasts posted meanwhile"
cp "$bin/tlxscan_post_broadcast.exe" "$run/"
# The poster starts once the example waits and posts for a second.
(cd "$run" && timeout 120 "$wine" list_units.exe 4) >"$work/list_units.log" 2>&1 </dev/null &
example=$!
for _ in $(seq 100); do
  grep -q '^waiting' "$work/list_units.log" 2>/dev/null && break
  sleep 0.1
done
wine_run 0 tlxscan_post_broadcast.exe 1
status=0
wait "$example" || status=$?
tr -d '\r' <"$work/list_units.log" >"$log.text"
sed 's/^/  /' "$log.text"
[ "$status" -eq 0 ] || fail "list_units.exe exited with $status"
expect "0 logical unit(s)"
expect "broadcast received (wParam 4): query the tree again"
grep -q '^[1-9][0-9]* broadcast(s) received$' "$log.text" || fail "no broadcast received"

step "examples/cmake under Wine"
wine_run 0 count_controllers.exe
expect "controllers in all: 0"

step "the README's client under Wine"
wine_run 0 package_client.exe
expect "tlxscan.h version $version"
expect "controllers: 0 SCSI, 0 IDE, 0 in all"
expect "package client: 0 problem(s)"

step "the lld-link client under Wine (status 10: no controller)"
wine_run 10 msvc_client.exe

step "all checks passed"
