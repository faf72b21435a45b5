# Sourced by the scripts that run Windows builds under Wine: checks the call
# (BUILD_DIR win32|win64), picks the Wine loader, and makes a throwaway,
# headless prefix that is removed, with its own wineserver stopped, on exit.
# Sets: build, arch, bin (BUILD_DIR/bin), wine, work (a scratch folder).
# Wine's background processes inherit stdout and stderr: callers send Wine's
# output to a file and read it afterwards, never into a pipe.

wine_usage() {
  echo "usage: $0 BUILD_DIR win32|win64" >&2
  exit 64
}

# wine_prefix_setup BUILD_DIR ARCH FILE...: the FILEs (in BUILD_DIR/bin) must exist.
wine_prefix_setup() {
  [ $# -ge 2 ] || wine_usage
  build=$1
  arch=$2
  shift 2
  case "$arch" in
    win32) wine=/usr/lib/wine/wine ;;
    win64) wine=/usr/lib/wine/wine64 ;;
    *) wine_usage ;;
  esac
  bin=$build/bin
  local f
  for f in "$wine" "$@"; do
    case "$f" in /*) ;; *) f=$bin/$f ;; esac
    [ -e "$f" ] || { echo "$(basename "$0"): $f is missing" >&2; exit 66; }
  done
  work=$(mktemp -d)
  export WINEPREFIX=$work/prefix WINEDEBUG=-all
  if [ "$arch" = win32 ]; then export WINEARCH=win32; fi
  trap wine_prefix_cleanup EXIT
}

# shellcheck disable=SC2317  # run by the trap
wine_prefix_cleanup() {
  # Stop this prefix's wineserver only, then drop the prefix.
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
