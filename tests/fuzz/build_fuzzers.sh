#!/usr/bin/env bash
# Configures a clang build of the project for libFuzzer (TAVIX_FUZZ, see cmake/fuzzing.cmake) in
# <build folder> and builds the given targets there, from the same library targets as the
# program. Runs that share a build folder take turns. Exits 77 (skipped) when this clang cannot
# link libFuzzer. TAVIX_BUILD_JOBS compile jobs at once, 2 unless set; ccache is the compiler
# launcher when installed.
# usage: build_fuzzers.sh <clang++> <project source folder> <build folder> <target>...
set -euo pipefail

clangxx=$1
project=$2
build=$3
shift 3

mkdir -p "$build"
exec {lock}>"$build/.build-lock"
# The other run may be building the libraries both need.
if ! flock -w 1500 "$lock"; then
  echo "$build is still locked by another build after 1500 s"
  exit 1
fi

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$clangxx" -x c++ -fsanitize=fuzzer - -o "$build/probe" 2>/dev/null; then
  echo "libFuzzer is not available for $clangxx; skipping"
  exit 77
fi

# The C compiler of the same clang: clang-14 beside clang++-14.
clang=${clangxx%clang++*}clang${clangxx##*clang++}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# Debug keeps the asserts in. The g++ build is the one that fails on a warning.
cmake -S "$project" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIX_FUZZ=ON \
  -DTAVIX_WARNINGS_AS_ERRORS=OFF -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clang" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "${TAVIX_BUILD_JOBS:-2}" --target "$@"
