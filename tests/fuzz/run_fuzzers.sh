#!/usr/bin/env bash
# Builds the JSON fuzzers (settings, bookkeeping, web-service replies, Spotify records) with
# clang's libFuzzer and runs each for a bounded time. Exits 77 (skipped) when this clang cannot
# link libFuzzer.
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
  "$src/lib/json/json_writer.cpp"
  "$src/platform/free_memory.cpp"
  "$src/platform/line_splitter.cpp" "$src/download/youtube/yt_dlp_progress.cpp"
  "$src/lib/page_args.cpp" "$src/download/spotify/spotify_records.cpp"
  "$src/download/spotify/spotify_load_result.cpp"
)
# The daemon's reply readers and what reads the remote file names they hold.
common_sources+=(
  "$src/download/slskd/json_values.cpp" "$src/download/slskd/application_state.cpp"
  "$src/download/slskd/soulseek_candidate.cpp" "$src/download/slskd/transfer_entry.cpp"
  "$src/download/slskd/transfer_state.cpp" "$src/download/slskd/candidate_acceptance.cpp"
  "$src/download/slskd/candidate_ranking.cpp" "$src/download/slskd/candidate_quality.cpp"
  "$src/download/slskd/match_text.cpp" "$src/download/slskd/downloaded_file.cpp"
  "$src/lib/unicode_text.cpp"
)
flags=(-std=c++20 -g -O1 -I"$src" -fno-omit-frame-pointer -DASIO_STANDALONE -DASIO_NO_DEPRECATED
  -DASIO_DISABLE_STD_ALIGNED_ALLOC)
sanitizers=(-fsanitize=address,undefined -fno-sanitize-recover=undefined)

# Each library source is compiled once, instrumented for coverage, and shared by all of them.
objects=()
for source in "${common_sources[@]}"; do
  object=$(basename "$(dirname "$source")")_$(basename "$source" .cpp).o
  "$clangxx" "${flags[@]}" "${sanitizers[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object"
  objects+=("$object")
done
fuzzers=(settings_fuzzer bookkeeping_fuzzer web_reply_fuzzer yt_dlp_line_fuzzer spotify_records_fuzzer)
fuzzers+=(slskd_application_fuzzer slskd_searches_fuzzer slskd_responses_fuzzer
  slskd_transfers_fuzzer)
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
mkdir -p corpus/yt_dlp_line_fuzzer
# Two bytes for the read size and the line limit, then yt-dlp's lines.
printf '\020\100%s\n%s\r\n%s\n' '[download]  45.5% of    3.20MiB at    1.00MiB/s ETA 00:01' \
  '[download]    1.00MiB at  500.00KiB/s (00:00:02)' '[download] 100% of    3.20MiB in 00:00:03' \
  >corpus/yt_dlp_line_fuzzer/progress
printf '\003\010%s\r%s' '[download] Destination: /tmp/a.m4a' 'ERROR: [Errno 28] No space left' \
  >corpus/yt_dlp_line_fuzzer/other
mkdir -p corpus/spotify_records_fuzzer
printf '%s' '{"data":{"kind":"album","tracks":[{"id":"1","title":"T","artists":["A"],"album":"B",
"durationMs":1000,"trackNumber":1,"year":2020,"isrc":null,"coverUrl":null}]}}' \
  >corpus/spotify_records_fuzzer/reply
printf '%s' '{"request":{"tracks":[{"id":"1","title":"T","artists":["A","B"],"album":"C",
"duration_ms":1,"track_number":null,"year":-1,"isrc":"X","cover_url":"https://i"}],
"destination_folder":"/d"}}' >corpus/spotify_records_fuzzer/request
printf '%s' '["1","T",["A"],"B",1,2,2020,null,null]' >corpus/spotify_records_fuzzer/track
# The daemon's replies in the shapes slskd 0.26.0 sends.
for fuzzer in slskd_application_fuzzer slskd_searches_fuzzer slskd_responses_fuzzer \
  slskd_transfers_fuzzer; do
  mkdir -p "corpus/$fuzzer"
done
printf '%s' '{"version":{"full":"0.26.0","current":"0.26.0","isUpdateAvailable":false},"server":{"address":"vps.slsknet.org:2271","ipEndPoint":"208.76.170.59:2271","state":"Connected, LoggedIn","isConnected":true,"isConnecting":false,"isLoggedIn":true,"isLoggingIn":false,"isTransitioning":false}}' \
  >corpus/slskd_application_fuzzer/logged_in
printf '%s' '{"server":{"address":"vps.slsknet.org:2271","state":"Connecting","isConnected":false,"isConnecting":true,"isLoggedIn":false,"isLoggingIn":false,"isTransitioning":true}}' \
  >corpus/slskd_application_fuzzer/connecting
printf '%s' '{"id":"0b6e5a1c-6f3d-4c59-9d8e-2f1a7b3c4d5e","searchText":"Courier Package","state":"Completed, Cancelled","isComplete":true,"fileLimit":300,"responseLimit":30,"searchTimeout":15000,"responseCount":1,"fileCount":1,"lockedFileCount":0,"token":1}' \
  >corpus/slskd_searches_fuzzer/complete
printf '%s' '{"id":"0b6e5a1c-6f3d-4c59-9d8e-2f1a7b3c4d5e","state":"InProgress","isComplete":false}' \
  >corpus/slskd_searches_fuzzer/running
printf '%s' '[{"username":"peer","fileCount":2,"files":[{"filename":"@@abcde\\Music\\Courier\\Alb\\01 Courier - Package.flac","size":31457280,"extension":"flac","bitRate":1411,"bitDepth":16,"sampleRate":44100,"length":200,"isVariableBitRate":false,"code":1,"isLocked":false},{"filename":"@@abcde\\Music\\Courier\\Package.mp3","size":8000000,"extension":"mp3","bitRate":320,"length":199}],"lockedFileCount":0,"lockedFiles":[],"hasFreeUploadSlot":true,"queueLength":0,"uploadSpeed":1000000,"token":7}]' \
  >corpus/slskd_responses_fuzzer/two_files
printf '%s' '{"username":"peer","directories":[{"directory":"@@x\\Music\\Courier","fileCount":1,"files":[{"id":"0b6e5a1c-6f3d-4c59-9d8e-2f1a7b3c4d5e","username":"peer","direction":"Download","filename":"@@x\\Music\\Courier\\Package.flac","size":31457280,"state":"Completed, Succeeded","bytesTransferred":31457280,"attempts":1,"removed":false,"percentComplete":100.0}]}]}' \
  >corpus/slskd_transfers_fuzzer/user
printf '%s' '{"enqueued":[{"id":"0b6e5a1c-6f3d-4c59-9d8e-2f1a7b3c4d5e","filename":"@@x\\Music\\Courier\\Package.flac","state":"Queued, Remotely"}],"failed":[]}' \
  >corpus/slskd_transfers_fuzzer/enqueue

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
