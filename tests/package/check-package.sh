#!/usr/bin/env bash
# Checks the ZIP package of a mingw build (cmake --build BUILD_DIR --target
# package) the way a consumer meets it: the archive holds exactly the expected
# files under one top folder; the header compiles as C99 and C++98; the C
# example (LoadLibraryA) and the CMake consumer (find_package, import library)
# build against the unpacked package, and a client linked by Microsoft-style
# tools (clang, lld-link) against tlxscan.lib alone; then, under Wine, the
# version resources read back and all three clients run, the C example while
# the broadcast is posted.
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
$top/LICENSE
$top/README.md
$top/bin/tlxscan.dll
$top/bin/tlxscan.exe
$top/docs/api.md
$top/include/tlxscan.h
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
$top/docs/machine-format.md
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

step "the header as C99 and as C++98"
for compile in "$triple-gcc -std=c99 -x c" "$triple-g++ -std=c++98 -x c++"; do
  $compile -Wall -Wextra -Wpedantic -Werror -fsyntax-only "$package/include/tlxscan.h"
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

# Windows can be created headless with the null display driver, which the
# prefix's processes take up once its wineserver has started again.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >"$log" 2>&1 </dev/null
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w >/dev/null 2>&1 || true

step "version resources under Wine"
cp "$package/bin/tlxscan.exe" "$bin/tlxscan_version_info.exe" "$run/"
wine_run 0 tlxscan_version_info.exe tlxscan.dll tlxscan.exe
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

step "the lld-link client under Wine (status 10: no controller)"
wine_run 10 msvc_client.exe

step "all checks passed"
