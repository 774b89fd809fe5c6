#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "lib/json/json_writer.h"

namespace tavix::download {

// One track of a resolved Spotify link, as the page shows it and sends it back.
struct SpotifyTrack {
  std::string id;
  std::string title;
  std::vector<std::string> artists;
  std::string album;
  std::uint64_t duration_ms = 0;
  std::optional<std::uint32_t> track_number;
  std::optional<std::int32_t> year;
  std::optional<std::string> isrc;
  std::optional<std::string> cover_url;

  bool operator==(const SpotifyTrack&) const = default;
};

// The `request` argument of `download_spotify_tracks`.
struct SpotifyDownloadRequest {
  std::vector<SpotifyTrack> tracks;
  std::string destination_folder;
};

// Where a downloaded track came from.
enum class DownloadSource { kSoulseek, kYoutube, kNotFound };

// "soulseek", "youtube" or "not_found".
std::string_view download_source_text(DownloadSource source);

// The outcome of one track of a Spotify download.
struct SpotifyDownloadResult {
  std::string title;
  std::string artist;
  DownloadSource source = DownloadSource::kNotFound;
  std::string quality_label;  // empty when nothing was found
  std::optional<std::string> file_path;
  std::string status;

  bool operator==(const SpotifyDownloadResult&) const = default;
};

// The payload of "spotify-download-progress": one more track of a request has finished.
struct SpotifyDownloadProgress {
  std::uint32_t completed = 0;
  std::uint32_t total = 0;
  std::string current_title;
};

// Read from the page's JSON (snake_case keys; unknown keys skipped, a key twice, a missing
// required key or a value of another type fails). The error is the reader's message.
Result<SpotifyTrack> spotify_track_from_value(const nlohmann::json& value);
Result<SpotifyDownloadRequest> spotify_download_request_from_value(const nlohmann::json& value);

// Written with every key in order, an absent value as null.
void write_spotify_track(json::JsonWriter& out, const SpotifyTrack& track);
json::JsonText to_json(const SpotifyTrack& track);
json::JsonText to_json(const SpotifyDownloadResult& result);
json::JsonText to_json(const std::vector<SpotifyDownloadResult>& results);
json::JsonText to_json(const SpotifyDownloadProgress& progress);

}  // namespace tavix::download
