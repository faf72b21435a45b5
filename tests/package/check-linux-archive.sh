#!/usr/bin/env bash
# Checks the simulator library's Linux archive of a 64-bit host build
# (cmake --build BUILD_DIR --target package) as a client's CI meets it: the
# archive holds exactly the expected files under one top folder; unpacked into
# an empty folder, examples/c/list_units.c builds there with the archive's
# header alone and lists a shipped machine through the archive's library as
# the host tool does, and so does examples/python/list_units.py.
#   tests/package/check-linux-archive.sh BUILD_DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 64; }
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^project(tlxscan VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
top=tlxscan-sim-$version-linux-x86_64
archive=$build/$top.tar.gz
tool=$build/tools/tlxscan
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { echo "check-linux-archive: $*"; }
fail() {
  echo "check-linux-archive: $*" >&2
  exit 1
}
[ -f "$archive" ] || fail "$archive is missing"

step "file list of $(basename "$archive")"
LC_ALL=C sort >"$work/expected" <<LIST
$top/CHANGELOG.md
$top/LICENSE
$top/docs/machine-format.md
$top/docs/testing-clients.md
$top/examples/c/list_units.c
$top/examples/python/list_units.py
$top/examples/python/tlxscan.py
$top/include/tlxscan.h
$top/include/tlxscan_version.h
$top/lib/libtlxscan-sim.so
$top/machines/failing-disk-watch.json
$top/machines/nt-server.json
$top/machines/win98-aspi.json
LIST
tar tzf "$archive" | grep -v '/$' | LC_ALL=C sort >"$work/actual"
diff -u "$work/expected" "$work/actual" >&2 || fail "the archive's files differ (- expected, + archive)"

step "examples/c built and run in an empty folder"
mkdir "$work/empty"
tar xzf "$archive" -C "$work/empty"
unpacked=$work/empty/$top
(cd "$unpacked" && cc -std=c99 -Wall -Wextra -Werror -I include examples/c/list_units.c \
  -o list_units -ldl)
"$root/tests/simlib/check-list-units.sh" listing "$unpacked/list_units" \
  "$unpacked/lib/libtlxscan-sim.so" "$tool" "$unpacked/machines/nt-server.json"

step "examples/python run there"
"$root/tests/examples/check-listing.sh" "$tool" "$unpacked/machines/win98-aspi.json" \
  python3 "$unpacked/examples/python/list_units.py" "$unpacked/lib/libtlxscan-sim.so"
step "all checks passed"
