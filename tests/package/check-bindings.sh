#!/usr/bin/env bash
# Checks the packages of the bindings that a 64-bit Windows build makes
# (cmake --build BUILD_DIR --target tlxscan_bindings) as .NET and Python meet
# them: the wheel and the NuGet package hold exactly the expected files, the
# 32- and 64-bit DLL each where its architecture is looked for, and the
# version of project(); the wheel, installed with pip into a fresh virtual
# environment, exposes the header's constants and `python -m tlxscan` lists a
# machine through the simulator library as `tlxscan --machine FILE list
# --brief` does; mono runs examples/csharp/ListUnits.cs, compiled against the
# package's assembly alone, through the assembly's own mapping of tlxscan.dll
# to the simulator library, with the same result. The host tool and the
# simulator library come from HOST_BUILD_DIR, a build of the project as
# tests/wine/e2e/host makes it (the tool's build folder is built further).
#   tests/package/check-bindings.sh BUILD_DIR HOST_BUILD_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR HOST_BUILD_DIR" >&2; exit 64; }
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
host=$(cd "$2" && pwd)
version=$(sed -n 's/^project(tlxscan VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
wheel=$build/tlxscan-$version-py3-none-any.whl
nupkg=$build/Tlxscan.$version.nupkg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { echo "check-bindings: $*"; }
fail() {
  echo "check-bindings: $*" >&2
  exit 1
}
for file in "$wheel" "$nupkg"; do [ -f "$file" ] || fail "$file is missing"; done
cmake --build "$host" --target tlxscan tlxscan_sim_library -j "${TLXSCAN_JOBS:-2}" >"$work/host.log" 2>&1 ||
  { cat "$work/host.log" >&2; fail "the host tool and the simulator library do not build"; }
tool=$(find "$host" -path '*/tools/tlxscan' -type f | head -1)
library=$(find "$host" -name libtlxscan-sim.so -type f | head -1)
[ -x "$tool" ] && [ -f "$library" ] || fail "no tool or simulator library in $host"
machine=$root/examples/nt-server.json

# unpacked ARCHIVE FOLDER: the archive's files, sorted, after unpacking it in FOLDER.
unpacked() {
  mkdir -p "$2"
  (cd "$2" && cmake -E tar xf "$1")
  (cd "$2" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
}
# The architecture of a PE file, as objdump names its format.
pe_format() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format //p'; }

step "the wheel's files"
unpacked "$wheel" "$work/wheel" | grep -v '^tlxscan-[0-9.]*\.dist-info/' >"$work/wheel.files"
diff -u - "$work/wheel.files" >&2 <<LIST || fail "the wheel's files differ (- expected, + wheel)"
tlxscan/__init__.py
tlxscan/__main__.py
tlxscan/list_units.py
tlxscan/win-x64/tlxscan.dll
tlxscan/win-x86/tlxscan.dll
LIST
grep -qx "Version: $version" "$work/wheel/tlxscan-$version.dist-info/METADATA" ||
  fail "the wheel's metadata do not give the version $version"
[ "$(pe_format "$work/wheel/tlxscan/win-x64/tlxscan.dll")" = pei-x86-64 ] &&
  [ "$(pe_format "$work/wheel/tlxscan/win-x86/tlxscan.dll")" = pei-i386 ] ||
  fail "the wheel's DLLs are not the 64- and the 32-bit one"

step "the wheel installed with pip into a fresh virtual environment"
/usr/bin/python3 -m venv "$work/venv"
"$work/venv/bin/pip" install --quiet --no-index --no-deps "$wheel" >"$work/pip.log" 2>&1 ||
  { cat "$work/pip.log" >&2; fail "pip does not install the wheel"; }
(cd "$work" && "$root/tests/examples/check-constants.sh" "$root/include" "$build/include" \
  "$work/venv/bin/python" "$root/tests/examples/dump_constants.py")
# On Windows the module takes the DLL of the interpreter's pointer size.
(cd "$work" && "$work/venv/bin/python" - <<'PY') || fail "default_library_path() does not choose by pointer size"
import ctypes, os, sys
import tlxscan
sys.platform = "win32"
bits = ctypes.sizeof(ctypes.c_void_p) * 8
path = tlxscan.default_library_path()
expected = os.path.join("win-x64" if bits == 64 else "win-x86", "tlxscan.dll")
assert path.endswith(expected) and os.path.isfile(path), path
PY
(cd "$work" && "$root/tests/examples/check-listing.sh" "$tool" "$machine" \
  env TLXSCAN_LIBRARY="$library" "$work/venv/bin/python" -m tlxscan)

step "the NuGet package's files"
unpacked "$nupkg" "$work/nuget" >"$work/nuget.files"
diff -u - "$work/nuget.files" >&2 <<LIST || fail "the NuGet package's files differ (- expected, + package)"
Tlxscan.nuspec
[Content_Types].xml
lib/net45/Tlxscan.dll
lib/net45/Tlxscan.dll.config
runtimes/win-x64/native/tlxscan.dll
runtimes/win-x86/native/tlxscan.dll
LIST
grep -qF "<version>$version</version>" "$work/nuget/Tlxscan.nuspec" ||
  fail "Tlxscan.nuspec does not give the version $version"
grep -qF "<id>Tlxscan</id>" "$work/nuget/Tlxscan.nuspec" || fail "Tlxscan.nuspec has no id Tlxscan"
[ "$(pe_format "$work/nuget/runtimes/win-x64/native/tlxscan.dll")" = pei-x86-64 ] &&
  [ "$(pe_format "$work/nuget/runtimes/win-x86/native/tlxscan.dll")" = pei-i386 ] ||
  fail "the package's native DLLs are not the 64- and the 32-bit one"

step "mono lists through the package's assembly"
mkdir "$work/app"
cp "$work/nuget/lib/net45/Tlxscan.dll" "$work/nuget/lib/net45/Tlxscan.dll.config" "$work/app/"
mcs -warnaserror+ -nologo -r:"$work/app/Tlxscan.dll" -out:"$work/app/ListUnits.exe" \
  "$root/examples/csharp/ListUnits.cs"
"$root/tests/examples/check-listing.sh" "$tool" "$machine" \
  env LD_LIBRARY_PATH="$(dirname "$library")" mono "$work/app/ListUnits.exe"
step "all checks passed"
