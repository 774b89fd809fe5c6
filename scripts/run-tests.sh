#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless with a throwaway keyring.
# TAVIX_BUILD_DIR picks the build folder, TAVIX_TEST_JOBS the number of tests run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
TAVIX_BUILD_DIR="$build" "$root/scripts/build.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- "$root/scripts/with-test-keyring.sh" \
  ctest --test-dir "$build" --output-on-failure --parallel "${TAVIX_TEST_JOBS:-$(nproc)}"
