#!/usr/bin/env bash
# Installs, from Debian 12's packages, what the build and the named test
# configurations need: "all" (the default) every configuration and the tools
# for fuzzing by hand, "host" the host tool alone (scripts/demo.sh), or the
# names of scripts/test.sh's configurations. Quick when all of it is there
# already. Run as root; as another user it prints the commands to run and
# exits with status 1.
#   scripts/install-deps.sh [all | host | CONFIGURATION...]
set -euo pipefail

# The host build: the library, the simulator and the tool.
host=(cmake make g++ nlohmann-json3-dev libcli11-dev)
# The host test programs (GoogleTest and GoogleMock), and jq, which reads the
# tool's JSON for the check of the C example against the simulator library.
host_tests=(googletest libgtest-dev libgmock-dev jq)
# The C# and Python examples, run against the simulator library: Debian's
# mono compiler (it brings the mono runtime) and python3 (/usr/bin/python3).
examples=(mono-mcs python3)
# The cross builds: mingw-w64 (with its binutils) and the win32-thread compilers, which
# keep the posix-thread run-time and its newer imports out of the binaries; clang and
# lld-link build a client of the package's tlxscan.lib the Microsoft way, and gdb reads
# the package's debug information through the binaries' debug links.
mingw=(mingw-w64 lld clang-14 gdb)
# The packages of the bindings, made and checked by the 64-bit Windows build:
# the wheel with Debian's python3-build, python3-wheel and python3-setuptools
# (offline, no isolated environment), installed with pip into a fresh virtual
# environment (python3-venv); the assembly of the NuGet package with mcs, run
# with mono.
bindings=(python3 python3-build python3-wheel python3-setuptools python3-venv mono-mcs)
# Simulated units that are real SCSI targets: libiscsi (found with pkg-config)
# and two independent iSCSI targets, started on loopback by the tests.
real_targets=(libiscsi-dev libiscsi-bin pkg-config tgt istgt iproute2)
# ReactOS under QEMU (software emulation): the emulator, and what run.sh of
# the image folder makes its disks and unpacks the image with; jq reads the
# tool's JSON.
reactos=(qemu-system-x86 dosfstools mtools xz-utils jq)

# The packages of one name; fails for a name it does not know.
packages_of() {
  case "$1" in
    host) echo "${host[*]}" ;;
    host64) echo "${host[*]} ${host_tests[*]} ${real_targets[*]} ${examples[*]} libbenchmark-dev" ;;
    # -m32 builds GoogleTest from the sources of the googletest package.
    # The 32-bit initiator library adds the i386 architecture, as wine32 does.
    host32) echo "${host[*]} g++-multilib googletest jq ${real_targets[*]} libiscsi-dev:i386" ;;
    # Built with clang, whose sanitizer run-times are libclang-rt's.
    asan-ubsan) echo "${host[*]} ${host_tests[*]} ${real_targets[*]} clang-14 libclang-rt-14-dev" ;;
    tsan) echo "${host[*]} ${host_tests[*]} ${real_targets[*]}" ;;
    fuzz-replay) echo "${host[*]}" ;;
    mingw-i686) echo "${host[*]} ${mingw[*]} g++-mingw-w64-i686-win32 wine32:i386" ;;
    mingw-x86_64) echo "${host[*]} ${mingw[*]} g++-mingw-w64-x86-64-win32 wine64 ${bindings[*]}" ;;
    reactos) echo "${host[*]} ${mingw[*]} g++-mingw-w64-i686-win32 ${reactos[*]}" ;;
    format) echo "clang-format git" ;;
    # Everything above, and clang with its run-time libraries for libFuzzer
    # runs by hand (docs/hardening.md).
    all)
      local name
      for name in host64 host32 asan-ubsan tsan fuzz-replay mingw-i686 mingw-x86_64 reactos format; do
        packages_of "$name"
        echo
      done
      echo "clang-14 libclang-rt-14-dev ca-certificates"
      ;;
    *) return 1 ;;
  esac
}

usage() {
  echo "usage: $0 [all | host | CONFIGURATION...]   (configurations: see scripts/test.sh --list)" >&2
  exit 64
}

[ $# -gt 0 ] || set -- all
packages=()
for name in "$@"; do
  case "$name" in -h | --help) usage ;; esac
  list=$(packages_of "$name") || { echo "install-deps: no package group '$name'" >&2; usage; }
  for package in $list; do
    case " ${packages[*]} " in *" $package "*) ;; *) packages+=("$package") ;; esac
  done
done

missing=()
for package in "${packages[@]}"; do
  # A name without an architecture matches every installed architecture of
  # it (libiscsi-dev and libiscsi-dev:i386 give "ii ii "): the first counts.
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
  case "$status" in "ii "*) ;; *) missing+=("$package") ;; esac
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages for $* are installed"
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
