#!/usr/bin/env bash
# Builds Tavix with AddressSanitizer (leak checks on) and UndefinedBehaviorSanitizer into its
# own folder (build-asan/, or $TAVIX_ASAN_BUILD_DIR) and runs the C++ tests there, headless
# with a throwaway keyring. Extra arguments go to ctest (for example -R or -L).
#
# Parallelism is bounded, since a sanitized build and test run take several times the memory
# of a normal one: TAVIX_BUILD_JOBS compile jobs and TAVIX_TEST_JOBS tests at once, 3 each
# unless set. When ccache is installed it is the compiler launcher, so a rerun is quick.
# TAVIX_CMAKE_ARGS adds arguments to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TAVIX_ASAN_BUILD_DIR:-$root/build-asan}"
build_jobs="${TAVIX_BUILD_JOBS:-3}"
test_jobs="${TAVIX_TEST_JOBS:-3}"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

. "$root/scripts/compiler-launcher.sh"
compiler_launchers "$root"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launchers[@]}" \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" ${TAVIX_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$build_jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks inside the system's own libraries (GLib type system, fontconfig, libsecret) are not ours.
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
# The front end and the window tests drive other programs (Node, Chromium, WebKit) whose
# own allocations the sanitizers would report; the fuzzers build themselves with clang.
xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- "$root/scripts/with-test-keyring.sh" \
  ctest --test-dir "$build" --output-on-failure --parallel "$test_jobs" \
  -LE "e2e|fuzz|webkit" "$@"
