#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test headless with a throwaway keyring: the
# Linux build's, then the Windows build's under Wine (scripts/build-windows.sh, whose dependency
# prefix is built once into a cache outside the clone). Both run even when the first fails.
# TAVIX_BUILD_DIR picks the build folder, TAVIX_TEST_JOBS the number of tests run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
TAVIX_BUILD_DIR="$build" "$root/scripts/build.sh"
linux_log="$build/linux-tests.log"
windows_log="$build/windows-tests.log"
linux=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- "$root/scripts/with-test-keyring.sh" \
  ctest --test-dir "$build" --output-on-failure --parallel "${TAVIX_TEST_JOBS:-$(nproc)}" 2>&1 |
  tee "$linux_log" || linux=$?
windows=0
TAVIX_BUILD_DIR="$build" "$root/scripts/build-windows.sh" 2>&1 | tee "$windows_log" || windows=$?

# Both runs' summaries and failed tests last, where a reader of the whole output looks.
summarize() {
  local line
  line=$(grep -E '^[0-9]+% tests passed' "$2" | tail -n 1 || true)
  echo "run-tests: $1:"
  echo "${line:-  (no test summary: see above)}"
  sed -n '/^The following tests FAILED:/,/^[^[:space:]]/{/^[[:space:]]/p}' "$2"
}
summarize "Linux tests" "$linux_log"
summarize "Windows tests under Wine" "$windows_log"
if [ "$linux" -ne 0 ] || [ "$windows" -ne 0 ]; then
  echo "run-tests: Linux tests exit $linux, Windows build and tests exit $windows" >&2
  exit 1
fi
