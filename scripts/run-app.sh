#!/usr/bin/env bash
# Installs what is needed, builds Tavix against the local development web service
# (tools/dev-service), starts that service on loopback and then the app; the service stops
# when the app exits. TAVIX_DEV_SERVICE_PORT picks its port (8787 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
port="${TAVIX_DEV_SERVICE_PORT:-8787}"
"$root/scripts/install-deps.sh"
TAVIX_BUILD_DIR="$build" "$root/scripts/build.sh" -DTAVIX_API_BASE_URL="http://127.0.0.1:$port/api"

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
