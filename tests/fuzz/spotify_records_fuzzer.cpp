// Feeds arbitrary bodies to the Spotify record readers: the web service's reply to a link (the
// envelope around the kind and the camelCase tracks), and the page's argument text as every
// transport parses it, with the page's track and download request read from it. None may crash
// or read out of bounds; a track the page is given must read back as the same track, and the
// page's arguments must be the value that nlohmann's own parse gives.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "download/spotify/spotify_load_result.h"
#include "download/spotify/spotify_records.h"
#include "lib/page_args.h"

namespace {

using namespace tavix::download;

void check_reads_back(const SpotifyTrack& track) {
  const auto sent = tavix::parse_page_args(to_json(track).text());
  if (!sent) __builtin_trap();
  auto again = spotify_track_from_value(sent->object);
  if (!again.ok() || !(*again == track)) __builtin_trap();
}

void read_page_value(const nlohmann::json& value) {
  if (auto track = spotify_track_from_value(value); track.ok()) check_reads_back(*track);
  if (auto request = spotify_download_request_from_value(value); request.ok()) {
    for (const SpotifyTrack& track : request->tracks) check_reads_back(track);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto reply = decode_spotify_load_reply(text); reply.ok()) {
    static_cast<void>(to_json(*reply).text());
    for (const SpotifyTrack& track : reply->tracks) check_reads_back(track);
  }

  const auto args = tavix::parse_page_args(text);
  if (args.has_value() != nlohmann::json::accept(text)) __builtin_trap();
  if (!args) return 0;
  if (args->object != nlohmann::json::parse(text)) __builtin_trap();
  read_page_value(args->object);
  if (args->object.is_object()) {
    if (auto request = args->object.find("request"); request != args->object.end()) {
      read_page_value(*request);
    }
  }
  return 0;
}
