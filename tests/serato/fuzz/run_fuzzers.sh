#!/usr/bin/env bash
# Builds the crate reader and order parser fuzzers with clang's libFuzzer, in the build folder
# that tests/fuzz/run_fuzzers.sh may share (tests/fuzz/build_fuzzers.sh), and runs each for a
# bounded time over seeds written to the work folder. Exits 77 (skipped) when this clang cannot
# link libFuzzer.
# usage: run_fuzzers.sh <clang++> <project source folder> <fuzz build folder> <work folder>
#                       <seconds per fuzzer>
set -euo pipefail

clangxx=$1
project=$2
build=$3
work=$4
seconds=$5
fuzz_dir=$project/tests/serato/fuzz
mkdir -p "$build" "$work"
build=$(cd "$build" && pwd)

"$project/tests/fuzz/build_fuzzers.sh" "$clangxx" "$project" "$build" crate_reader_fuzzer \
  order_parser_fuzzer make_seeds
cd "$work"
built=$build/tests/serato/fuzz

rm -rf corpus
"$built/make_seeds" corpus/crate corpus/order

# A corrupt length must never become a huge allocation: cap what one input may take.
# A finding must fail the test: libFuzzer's own exit code (77) would read as "skipped".
options=(-error_exitcode=1 -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=64 -max_len=4096
  -print_final_stats=1)
"$built/crate_reader_fuzzer" "${options[@]}" -dict="$fuzz_dir/crate.dict" corpus/crate
"$built/order_parser_fuzzer" "${options[@]}" -dict="$fuzz_dir/order.dict" corpus/order
