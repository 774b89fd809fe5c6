#!/usr/bin/env bash
# Builds the JSON fuzzers (settings, bookkeeping, web-service replies) with clang's libFuzzer
# and runs each for a bounded time. Exits 77 (skipped) when this clang cannot link libFuzzer.
# usage: run_fuzzers.sh <clang++> <project source folder> <work folder> <seconds per fuzzer>
set -euo pipefail

clangxx=$1
project=$2
work=$3
seconds=$4
fuzz_dir=$project/tests/fuzz
src=$project/src

mkdir -p "$work"
cd "$work"

if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    "$clangxx" -x c++ -fsanitize=fuzzer - -o probe 2>/dev/null; then
  echo "libFuzzer is not available for $clangxx; skipping"
  exit 77
fi

common_sources=(
  "$src/lib/app_config.cpp" "$src/lib/json/read_error.cpp" "$src/lib/json/text_reader.cpp"
  "$src/lib/json/value_reader.cpp" "$src/lib/utf8.cpp" "$src/serato/bookkeeping_json.cpp"
  "$src/serato/crate_references.cpp" "$src/account/api_envelope.cpp"
  "$src/account/account_user.cpp" "$src/account/bootstrap_records.cpp"
  "$src/account/record_shape.cpp" "$src/lib/json/json_writer.cpp"
  "$src/platform/free_memory.cpp"
)
flags=(-std=c++20 -g -O1 -I"$src" -fno-omit-frame-pointer -DASIO_STANDALONE -DASIO_NO_DEPRECATED
  -DASIO_DISABLE_STD_ALIGNED_ALLOC)
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)

# Each library source is compiled once, instrumented for coverage, and shared by all three.
objects=()
for source in "${common_sources[@]}"; do
  object=$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o
  "$clangxx" "${flags[@]}" "${sanitizers[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object"
  objects+=("$object")
done
fuzzers=(settings_fuzzer bookkeeping_fuzzer web_reply_fuzzer)
for fuzzer in "${fuzzers[@]}"; do
  "$clangxx" "${flags[@]}" "${sanitizers[@]}" -fsanitize=fuzzer "$fuzz_dir/$fuzzer.cpp" \
    "${objects[@]}" -licuuc -o "$fuzzer"
done

# The loopback request head reader, checked against the HTTP library that reads the request next.
read -ra httplib_flags <<<"$(pkg-config --cflags --libs cpp-httplib)"
"$clangxx" "${flags[@]}" "${sanitizers[@]}" -fsanitize=fuzzer "$fuzz_dir/loopback_request_fuzzer.cpp" \
  "$src/shell/loopback/request_head.cpp" "${httplib_flags[@]}" -o loopback_request_fuzzer
fuzzers+=(loopback_request_fuzzer)

# A few valid inputs of each kind to start from.
rm -rf corpus
mkdir -p corpus/settings_fuzzer corpus/bookkeeping_fuzzer corpus/web_reply_fuzzer
printf '%s' '{"music_library_path": "/m", "slskd_port": 5030, "soulseek_share_enabled": true}' \
  >corpus/settings_fuzzer/full
printf '%s' '["/m", "/s", true, null, "dj", 5030, "127.0.0.1", false, null, null, null]' \
  >corpus/settings_fuzzer/array
printf '%s' '{"schema_version": 1, "managed_crates": {"A%%B.crate": {"source_path": ["A", "B"]}}}' \
  >corpus/bookkeeping_fuzzer/manifest
printf '%s' '{"schema_version": 1, "references": {"A.crate": ["/m/a.mp3", "/m/\u00e9.mp3"]}}' \
  >corpus/bookkeeping_fuzzer/references
printf '%s' '{"data":{"service":{"available":true},"user":null,"config":null,"update":null}}' \
  >corpus/web_reply_fuzzer/bootstrap
printf '%s' '{"data":{"id":"u1","display_name":"DJ","email":null,"styles":["house"]}}' \
  >corpus/web_reply_fuzzer/user
printf '%s' '{"error":"Sessão expirada"}' >corpus/web_reply_fuzzer/error

# Real requests; the last four bytes choose the head limit and how many bytes arrive at a time.
mkdir -p corpus/loopback_request_fuzzer
printf 'GET /?token=0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:40000\r\nAccept-Encoding: gzip, br\r\nCookie: tavix_token_40000=0123456789abcdef\r\n\r\n\x07\x00\xa0\x0f' \
  >corpus/loopback_request_fuzzer/page
printf 'POST /__tavix/invoke HTTP/1.1\r\nHost: 127.0.0.1:40000\r\nOrigin: http://127.0.0.1:40000\r\nContent-Type: application/json\r\nX-Tavix-Page: 5f1c\r\nContent-Length: 38\r\n\r\n{"cmd":"get_config","args":{"a":true}}\x07\x00\xa0\x0f' \
  >corpus/loopback_request_fuzzer/invoke
printf 'GET /__tavix/events?page=5f1c HTTP/1.1\r\nHost: 127.0.0.1:40000\r\nAccept: text/event-stream\r\n\r\nGET /__tavix/bridge.js HTTP/1.1\r\n\x07\x00\xa0\x0f' \
  >corpus/loopback_request_fuzzer/events

# A finding must fail the test: libFuzzer's own exit code (77) would read as "skipped".
options=(-error_exitcode=1 -max_total_time="$seconds" -rss_limit_mb=1024 -malloc_limit_mb=64 -max_len=4096
  -print_final_stats=1 -dict="$fuzz_dir/json.dict")
for fuzzer in "${fuzzers[@]}"; do
  "./$fuzzer" "${options[@]}" "corpus/$fuzzer"
done
