#!/usr/bin/env bash
# Installs, from Debian 12's packages, everything that the build and every test
# configuration need (or, with "host", what the host tool needs). Quick when
# all of it is there already. Run as root; as another user it prints the
# commands to run and exits with status 1.
#   scripts/install-deps.sh [all|host]
set -euo pipefail

# The host tool alone (scripts/demo.sh) needs only the first group.
host_packages=(cmake make g++ nlohmann-json3-dev libcli11-dev)
all_packages=(
  "${host_packages[@]}"
  # host builds: 32-bit (-m32), sanitizers, tests and benchmarks
  g++-multilib googletest libgtest-dev libgmock-dev libbenchmark-dev
  # clang with its run-time libraries, for fuzzing and ThreadSanitizer builds
  clang-14 libclang-rt-14-dev
  # Windows builds: mingw-w64 with the posix-thread compilers
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32
  # running the Windows builds
  wine64 wine32:i386
  # sources and formatting
  clang-format git ca-certificates
)

case "${1:-all}" in
  all) packages=("${all_packages[@]}") ;;
  host) packages=("${host_packages[@]}") ;;
  *)
    echo "usage: $0 [all|host]   (all: every test configuration; host: the host tool)" >&2
    exit 64
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  [ "$status" = "ii " ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

need_i386=0
case " ${missing[*]} " in
  *:i386\ *) dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1 ;;
esac
install=(apt-get install -y -q --no-install-recommends "${missing[@]}")

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run as root:" >&2
  [ "$need_i386" -eq 1 ] && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update && ${install[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ "$need_i386" -eq 1 ]; then
  dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
apt-get update -q
"${install[@]}"
echo "install-deps: done"
