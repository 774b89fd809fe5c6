#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "download/youtube/youtube_records.h"
#include "download/youtube/yt_dlp.h"

namespace tavix {
class App;
}

namespace tavix::download {

// The MP3 bitrate for a source bitrate: none 320, up to 112 128, up to 160 192, up to 224
// 256, above that 320.
std::uint32_t plan_mp3_bitrate(std::optional<std::uint32_t> source_kbps);

// The argument `request` of `download_from_youtube`.
struct YoutubeDownloadRequest {
  std::string url;
  std::string destination_folder;
};

// Reads it from an object or a two-element array; the error is the JSON reader's message.
Result<YoutubeDownloadRequest> read_youtube_download_request(const nlohmann::json& value);

// `check_youtube_quality`: what the link offers and the bitrate a download would use. Writes
// nothing.
asio::awaitable<Result<YoutubeQualityInfo>> check_youtube_quality(YtDlpSidecar sidecar,
                                                                  std::string url);

// `download_from_youtube`: downloads into a work folder of its own, converts into the
// destination, sends `youtube-download-progress`.
asio::awaitable<Result<YoutubeDownloadResult>> download_from_youtube(
    App& app, YtDlpSidecar sidecar, YoutubeDownloadRequest request);

inline constexpr const char* kNotYoutubeText =
    "O link informado não parece ser um link do YouTube.";

}  // namespace tavix::download
