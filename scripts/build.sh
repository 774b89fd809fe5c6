#!/usr/bin/env bash
# Configures and builds Tavix into build/ (or $TAVIX_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
# ccache, when installed, keeps compiled objects outside the clone (~/.cache/ccache); paths below
# the clone count from its root, so another clone of the same sources hits them too.
launchers=()
if command -v ccache >/dev/null 2>&1; then
  launchers=(-DCMAKE_C_COMPILER_LAUNCHER="env;CCACHE_BASEDIR=$root;ccache"
    -DCMAKE_CXX_COMPILER_LAUNCHER="env;CCACHE_BASEDIR=$root;ccache")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launchers[@]}" "$@"
cmake --build "$build" --parallel
