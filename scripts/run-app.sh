#!/usr/bin/env bash
# Installs what is missing, builds the app alone (the program and its front end; no tests or
# benchmarks) against the local development web service (tools/dev-service), starts that
# service on loopback and then the app; the service stops when the app exits.
# TAVIX_DEV_SERVICE_PORT picks its port (8787 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
port="${TAVIX_DEV_SERVICE_PORT:-8787}"
api="http://127.0.0.1:$port/api"
"$root/scripts/install-deps.sh"
. "$root/scripts/compiler-launcher.sh"
compiler_launchers "$root"

# A build folder already set up for this service is left to Ninja, which configures again
# by itself when a CMake file changed; only a new folder or another port configures here.
if [ ! -f "$build/build.ninja" ] ||
  ! grep -qxF "TAVIX_API_BASE_URL:STRING=$api" "$build/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIX_API_BASE_URL="$api" \
    "${launchers[@]}"
fi
if [ ! -e "$build/src/shell/tavix" ]; then
  echo "run-app: the first build takes about 12 minutes on 2 cores; later starts take seconds." >&2
fi
cmake --build "$build" --target tavix --parallel

scratch=$(mktemp -d)
python3 "$root/tools/dev-service/dev_service.py" --port "$port" --ready-file "$scratch/ready" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do
  [ -e "$scratch/ready" ] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run-app: the development service did not start (is port $port taken?)" >&2
    exit 1
  fi
  sleep 0.1
done

"$build/src/shell/tavix" "$@"
