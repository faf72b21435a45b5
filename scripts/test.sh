#!/usr/bin/env bash
# The test command: installs what the chosen configurations need, then builds
# and tests every configuration in turn and stops at the first that fails.
#   scripts/test.sh              every configuration
#   scripts/test.sh host64 ...   the named ones only
#   scripts/test.sh --list       the names
# Build folders are $TLXSCAN_BUILD_PREFIX<name>, by default build/<name> in the
# repository; TLXSCAN_JOBS sets the parallel jobs (default: every core).
# A configuration is a function config_<name> (dashes become underscores);
# add one there, to `configurations` below and its packages to
# scripts/install-deps.sh.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_prefix=${TLXSCAN_BUILD_PREFIX:-$root/build/}
jobs=${TLXSCAN_JOBS:-$(nproc)}

configurations=(format host64 host32 asan-ubsan tsan fuzz-replay mingw-i686 mingw-x86_64 reactos)

# Line tables only (-g1) in the host builds: enough for the sanitizers' and a
# crash's stack traces, and a quarter of the compile time less than full
# debug information, which nobody reads in a test run. The Windows builds keep
# -g in every build type: their package ships it.
line_tables=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG=-g1
  -DCMAKE_C_FLAGS_DEBUG=-g1)

# Configures and builds $1 with the remaining arguments as cache settings:
# every target, or the one build_target names.
build() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs" ${build_target:+--target "$build_target"}
}

# Every test of build $1 (the tlxscan_*_tests programs, or the folder given);
# a build without tests fails. Each test has its time-out (the CMake option
# TLXSCAN_TEST_TIMEOUT).
# One job more than the cores: the real-target test, which ctest starts first,
# spends most of its time waiting for the targets.
run_tests() {
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$((jobs + 1))"
}

# Every C and C++ file of ours as .clang-format lays it out.
config_format() {
  "$root/scripts/check-format.sh"
}

config_host64() {
  local dir=${build_prefix}host64
  build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLXSCAN_BENCHMARKS=ON "${line_tables[@]}"
  run_tests "$dir"
  # The simulator library's Linux archive, unpacked and used in an empty folder.
  cmake --build "$dir" --target package
  "$root/tests/package/check-linux-archive.sh" "$dir"
}

# 32-bit layouts of every structure exchanged with Windows, checked on Linux.
config_host32() {
  local dir=${build_prefix}host32
  build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-host-i386.cmake" -DTLXSCAN_GTEST_FROM_SOURCE=ON \
    "${line_tables[@]}"
  run_tests "$dir"
}

# Every host test under AddressSanitizer and UndefinedBehaviorSanitizer,
# built with clang 14: the whole tree builds without warnings with it as with
# g++ (which builds the other host configurations and fuzz-replay).
config_asan_ubsan() {
  local dir=${build_prefix}asan-ubsan
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  build "$dir" -DCMAKE_BUILD_TYPE=Debug -DTLXSCAN_SANITIZE=address,undefined \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 "${line_tables[@]}"
  run_tests "$dir"
}

# Every host test under ThreadSanitizer, the concurrency test among them.
config_tsan() {
  local dir=${build_prefix}tsan
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLXSCAN_SANITIZE=thread "${line_tables[@]}"
  run_tests "$dir"
}

# The fuzz targets as replay programs (g++, ASan/UBSan), each run once on every
# input of its committed corpus in fuzz/corpus/ (docs/hardening.md).
config_fuzz_replay() {
  local dir=${build_prefix}fuzz-replay
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  build_target=tlxscan_fuzz_targets build "$dir" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=g++ -DTLXSCAN_FUZZ=ON -DTLXSCAN_TESTS=OFF \
    -DTLXSCAN_SANITIZE=address,undefined "${line_tables[@]}"
  run_tests "$dir/fuzz"
}

# The ZIP package: its file list, the examples built against it and run under Wine.
package() {
  local dir=$1 arch=$2 wine_arch=$3
  cmake --build "$dir" --target package
  "$root/tests/package/check-package.sh" "$dir" "$arch" "$wine_arch"
}

# The host half of the end-to-end test under Wine: the host64 build, where
# there is one (it holds the same library, simulator and tool, built the same
# way), else a build of its own in wine-e2e-host, shared by both mingw
# configurations.
e2e_host() {
  if grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "${build_prefix}host64/CMakeCache.txt" \
    2>/dev/null; then
    echo "${build_prefix}host64"
  else
    echo "${build_prefix}wine-e2e-host"
  fi
}

# The DLL's export table, the import check (shown first to refuse what it
# must) on the DLL and the tool, the smoke test under Wine, the tool under
# Wine, the DLL against the port-driver double under Wine (its host half is
# e2e_host's), on x86_64 the simulator library's exports and the C example
# against it under Wine, then the package.
mingw() {
  local arch=$1 wine_arch=$2
  local dir=${build_prefix}mingw-$arch
  build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake"
  # The Wine prefix that the checks below copy (scripts/wine-prefix.sh), made afresh.
  rm -rf "$dir/wine-prefix"
  "$root/tests/wine/check-exports.sh" "$dir" "$arch"
  "$root/tests/wine/check-imports-test.sh" "$arch"
  "$root/tests/wine/check-imports.sh" "$dir" "$arch"
  "$root/tests/wine/run-smoke.sh" "$dir" "$wine_arch"
  "$root/tools/wine-check.sh" "$dir" "$wine_arch"
  "$root/tests/wine/e2e/plain-trace-test.sh"
  "$root/tests/wine/e2e/run.sh" "$dir" "$wine_arch" "$(e2e_host)"
  if [ "$arch" = x86_64 ]; then
    "$root/tests/wine/check-exports.sh" "$dir" "$arch" "$dir/bin/tlxscan-sim.dll"
    "$root/tests/simlib/wine-check.sh" "$dir" "$wine_arch"
    bindings "$dir"
  fi
  package "$dir" "$arch" "$wine_arch"
}
# The wheel and the NuGet package hold the DLLs of both architectures: the
# 32-bit one is the mingw-i686 configuration's, built here (the DLL alone)
# when that configuration has not run.
bindings() {
  local dir=$1 i686=${build_prefix}mingw-i686
  if [ ! -f "$i686/bin/tlxscan.dll" ]; then
    cmake -S "$root" -B "$i686" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
    cmake --build "$i686" -j "$jobs" --target tlxscan_dll
  fi
  cmake --build "$dir" --target tlxscan_bindings
  "$root/tests/package/check-bindings.sh" "$dir" "$(e2e_host)"
}
config_mingw_i686() { mingw i686 win32; }
config_mingw_x86_64() { mingw x86_64 win64; }

# The i686 tool, DLL and C client under ReactOS in QEMU (docs/reactos.md),
# with the image of ../shared/reactos (TLXSCAN_REACTOS_DIR); skipped without
# it. Only the targets it runs are built: the mingw-i686 folder's, and the
# host tool in reactos-host (host64's when that folder has it).
config_reactos() {
  "$root/tests/reactos/run.sh" --have-image || return 0
  local mingw_dir=${build_prefix}mingw-i686 host_dir=${build_prefix}reactos-host
  [ -x "${build_prefix}host64/tools/tlxscan" ] && host_dir=${build_prefix}host64
  cmake -S "$root" -B "$mingw_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake"
  cmake --build "$mingw_dir" -j "$jobs" --target tlxscan_dll tlxscan
  [ "$host_dir" = "${build_prefix}host64" ] ||
    cmake -S "$root" -B "$host_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLXSCAN_TESTS=OFF
  cmake --build "$host_dir" -j "$jobs" --target tlxscan
  "$root/tests/reactos/run.sh" "$mingw_dir" "$host_dir/tools/tlxscan" "${build_prefix}reactos"
}

usage() {
  echo "usage: $0 [--list | CONFIGURATION...]  (configurations: ${configurations[*]})" >&2
  exit 64
}

selected=()
for arg in "$@"; do
  case "$arg" in
    --list) printf '%s\n' "${configurations[@]}"; exit 0 ;;
    -h | --help) usage ;;
    *)
      declare -F "config_${arg//-/_}" >/dev/null || { echo "test: no configuration '$arg'" >&2; usage; }
      selected+=("$arg")
      ;;
  esac
done
if [ ${#selected[@]} -gt 0 ]; then
  "$root/scripts/install-deps.sh" "${selected[@]}"
else
  selected=("${configurations[@]}")
  "$root/scripts/install-deps.sh" all
fi

summary=()
print_summary() {
  echo
  echo "== summary"
  printf '  %s\n' "${summary[@]}"
}
for name in "${selected[@]}"; do
  echo
  echo "== $name"
  start=$SECONDS
  # A subshell, so that one configuration's environment does not reach the
  # next; not an `if` condition, where bash would ignore set -e inside it.
  set +e
  (
    set -euo pipefail
    "config_${name//-/_}"
  )
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    summary+=("PASS $name ($((SECONDS - start)) s)")
  else
    summary+=("FAIL $name ($((SECONDS - start)) s)")
    print_summary
    echo "test: configuration $name FAILED (status $status); build folder ${build_prefix}$name" >&2
    exit 1
  fi
done
print_summary
echo "test: all ${#selected[@]} configurations passed"
