# Sourced by the scripts that run Windows builds under Wine: checks the call
# (BUILD_DIR win32|win64), picks the Wine loader, and gives the script a
# throwaway, headless prefix of its own that is removed, with its own
# wineserver stopped, on exit.
# Sets: build, arch, bin (BUILD_DIR/bin), wine, work (a scratch folder).
# Wine's background processes inherit stdout and stderr: callers send Wine's
# output to a file and read it afterwards, never into a pipe.
#
# The prefix is a copy of one made once per build folder
# (BUILD_DIR/wine-prefix; scripts/test.sh makes it afresh for every run), so
# that the checks of a build pay for Wine's first start once. It is the same
# on every machine: the null display driver (windows can be created
# headless), and no drive but the system's C: and the build machine's root as
# B: (wine_path). Wine would otherwise offer Z: for the root and whatever else
# it finds on the machine; those drives answer as that machine's Wine decides,
# and none of them is what a test describes. B: is outside the letters the
# library looks at on Windows NT (C: to Z:); the Windows 95/98/Me run sets the
# letters of its machine alone.

wine_usage() {
  echo "usage: $0 BUILD_DIR win32|win64" >&2
  exit 64
}

# The drive of the build machine's root in every prefix.
wine_root_drive=B:

# wine_path PATH: the absolute Linux PATH as Windows programs in the prefix name it.
wine_path() {
  local path=$1
  printf '%s%s\n' "$wine_root_drive" "${path//\//\\}"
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
  export WINEDEBUG=-all
  if [ "$arch" = win32 ]; then export WINEARCH=win32; fi
  trap wine_prefix_cleanup EXIT
  wine_prefix_template "$build/wine-prefix"
  cp -a "$build/wine-prefix/prefix" "$work/prefix"
  export WINEPREFIX=$work/prefix
}

# wine_prefix_template DIR: makes DIR/prefix unless it is there (a lock keeps
# two scripts from making it at once).
wine_prefix_template() {
  local dir=$1
  mkdir -p "$dir"
  (
    flock 9
    [ -e "$dir/prefix/.tlxscan-ready" ] && exit 0
    rm -rf "$dir/prefix"
    export WINEPREFIX=$dir/prefix
    local log=$dir/prefix.log
    {
      timeout 120 "$wine" wineboot -i &&
        # wineboot returns before the prefix is finished.
        timeout 60 /usr/lib/wine/wineserver -w &&
        timeout 120 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
        timeout 60 /usr/lib/wine/wineserver -w
    } >"$log" 2>&1 </dev/null || {
      cat "$log" >&2
      echo "$(basename "$0"): cannot make the Wine prefix $WINEPREFIX" >&2
      exit 1
    }
    local drive
    for drive in "$WINEPREFIX"/dosdevices/[a-z]:*; do
      case "$drive" in */c:) ;; *) rm -f "$drive" ;; esac
    done
    ln -s / "$WINEPREFIX/dosdevices/${wine_root_drive,,}"
    touch "$WINEPREFIX/.tlxscan-ready"
  ) 9>"$dir/lock"
}

# shellcheck disable=SC2317  # run by the trap
wine_prefix_cleanup() {
  # Stop this prefix's wineserver only, then drop the prefix.
  if [ -n "${WINEPREFIX:-}" ]; then
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
