#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/json/json_writer.h"

namespace tavix::download {

// The reply of `check_youtube_quality`: what the link offers and the bitrate a download would
// use.
struct YoutubeQualityInfo {
  std::string title;
  std::optional<std::string> artist;
  std::optional<std::string> source_codec;
  std::optional<std::uint32_t> source_bitrate_kbps;
  std::uint32_t planned_mp3_bitrate_kbps = 320;
};

// The reply of `download_from_youtube`: the MP3 written.
struct YoutubeDownloadResult {
  std::string file_path;
  std::string title;
  std::optional<std::string> artist;
  std::uint32_t mp3_bitrate_kbps = 0;
};

// The payload of "youtube-download-progress".
struct YoutubeDownloadProgress {
  std::string_view phase;  // "resolving_info", "downloading", "converting" or "done"
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};

// Written with every key in order, an absent value as null.
json::JsonText to_json(const YoutubeQualityInfo& info);
json::JsonText to_json(const YoutubeDownloadResult& result);
json::JsonText to_json(const YoutubeDownloadProgress& progress);

}  // namespace tavix::download
