#!/usr/bin/env bash
# Installs what is needed, builds, and starts Tavix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
TAVIX_BUILD_DIR="$build" "$root/scripts/build.sh"
exec "$build/src/shell/tavix" "$@"
