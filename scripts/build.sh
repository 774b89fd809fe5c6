#!/usr/bin/env bash
# Configures and builds Tavix into build/ (or $TAVIX_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
. "$root/scripts/compiler-launcher.sh"
compiler_launchers "$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launchers[@]}" "$@"
cmake --build "$build" --parallel
