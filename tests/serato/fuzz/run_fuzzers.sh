#!/usr/bin/env bash
# Builds the crate reader and order parser fuzzers with clang's libFuzzer and runs each for a
# bounded time. Exits 77 (skipped) when this clang cannot link libFuzzer.
# usage: run_fuzzers.sh <clang++> <project source folder> <work folder> <seconds per fuzzer>
set -euo pipefail

clangxx=$1
project=$2
work=$3
seconds=$4
fuzz_dir=$project/tests/serato/fuzz
serato=$project/src/serato
lib=$project/src/lib
platform=$project/src/platform

mkdir -p "$work"
cd "$work"

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$clangxx" -x c++ -fsanitize=fuzzer - -o probe 2>/dev/null; then
  echo "libFuzzer is not available for $clangxx; skipping"
  exit 77
fi

common_sources=(
  "$serato/crate_codec.cpp" "$serato/crate_encoder.cpp" "$serato/crate_file.cpp"
  "$serato/crate_order.cpp" "$serato/crate_reader.cpp" "$serato/file_io.cpp"
  "$serato/order_pref.cpp"
  "$serato/quoted_text.cpp" "$serato/text_order.cpp" "$serato/utf16.cpp" "$lib/file_io.cpp"
  "$lib/utf8.cpp" "$lib/unicode_text.cpp" "$lib/durable_files.cpp" "$platform/os_error.cpp"
)
flags=(-std=c++20 -g -O1 -I"$project/src" -fno-omit-frame-pointer)
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)

# Each library source is compiled once, instrumented for coverage, and shared by all three.
objects=()
for source in "${common_sources[@]}"; do
  # Named after its folder too: lib and serato both have a file_io.cpp.
  object=$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o
  "$clangxx" "${flags[@]}" "${sanitizers[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object"
  objects+=("$object")
done
"$clangxx" "${flags[@]}" "${sanitizers[@]}" "$fuzz_dir/make_seeds.cpp" "${objects[@]}" -licuuc \
  -o make_seeds
for fuzzer in crate_reader_fuzzer order_parser_fuzzer; do
  "$clangxx" "${flags[@]}" "${sanitizers[@]}" -fsanitize=fuzzer "$fuzz_dir/$fuzzer.cpp" \
    "${objects[@]}" -licuuc -o "$fuzzer"
done

rm -rf corpus
./make_seeds corpus/crate corpus/order

# A corrupt length must never become a huge allocation: cap what one input may take.
# A finding must fail the test: libFuzzer's own exit code (77) would read as "skipped".
options=(-error_exitcode=1 -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=64 -max_len=4096
  -print_final_stats=1)
./crate_reader_fuzzer "${options[@]}" -dict="$fuzz_dir/crate.dict" corpus/crate
./order_parser_fuzzer "${options[@]}" -dict="$fuzz_dir/order.dict" corpus/order
