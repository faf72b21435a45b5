#!/usr/bin/env bash
# Builds the host tool and runs it on its built-in demo machine, a simulated
# Windows NT server. Arguments go to the tool: scripts/demo.sh --json
# Build folder: $TLXSCAN_BUILD_PREFIX"demo", by default build/demo.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=${TLXSCAN_BUILD_PREFIX:-$root/build/}demo

"$root/scripts/install-deps.sh" host
if [ ! -f "$root/tools/CMakeLists.txt" ]; then
  echo "demo: the tlxscan tool (tools/) is not in this tree yet; nothing to run" >&2
  exit 1
fi
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTLXSCAN_TESTS=OFF >/dev/null
cmake --build "$dir" -j "${TLXSCAN_JOBS:-$(nproc)}" --target tlxscan
tool=$(find "$dir" -path "$dir/CMakeFiles" -prune -o -type f -name tlxscan -perm -u+x -print |
  head -n 1)
[ -n "$tool" ] || { echo "demo: the build made no tlxscan program" >&2; exit 1; }
exec "$tool" "$@"
