#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "download/youtube/yt_dlp_progress.h"
#include "platform/piped_process.h"

namespace tavix::download {

// The yt-dlp program that runs beside ours, and how long a run may take.
struct YtDlpSidecar {
  std::filesystem::path program;
  // A run that runs past `run` is killed, and so is one that goes `silence` without a sign of
  // life: for a probe any output, for a download progress that moves (ProgressWatch).
  platform::ProcessLimits limits{std::chrono::seconds(120), std::chrono::minutes(30)};
};

// The sidecar's name, which the system's program file name is made from.
inline constexpr std::string_view kYtDlpProgramName = "yt-dlp";

// The program kYtDlpProgramName in the folder of our own executable.
Result<YtDlpSidecar> resolve_yt_dlp();

// What yt-dlp says about the audio that a download would fetch.
struct YoutubeProbe {
  std::string title;  // never empty
  std::optional<std::string> artist;
  std::optional<std::uint32_t> source_bitrate_kbps;
  std::optional<std::string> source_codec;
  std::optional<double> duration_seconds;  // the video's length, when yt-dlp knows it
};

// Receives the download's whole percentages, 0 to 100, in the order of yt-dlp's lines.
using ProgressReceiver = std::function<void(std::uint32_t)>;

// Reads the metadata of a link or a "ytsearch1:" query; downloads nothing.
asio::awaitable<Result<YoutubeProbe>> probe_youtube_link(YtDlpSidecar sidecar, std::string link);
asio::awaitable<Result<YoutubeProbe>> probe_youtube_link(std::string link);

// The failure of a run that left something other than a regular file at its output path.
inline constexpr std::string_view kNoRegularOutputText =
    "Não foi possível baixar o áudio desse vídeo: o yt-dlp não deixou um arquivo de áudio comum "
    "na pasta de trabalho.";

// Downloads the audio of a link or query into `output` (whose folder the caller prepared). A run
// that found no room for the audio fails with media::kTemporaryFolderFullPrefix; one that left
// a link, a FIFO or a folder at `output` with kNoRegularOutputText.
asio::awaitable<Status> download_youtube_audio(YtDlpSidecar sidecar, std::string link,
                                               std::filesystem::path output,
                                               ProgressReceiver progress);
asio::awaitable<Status> download_youtube_audio(std::string link, std::filesystem::path output,
                                               ProgressReceiver progress);

// The probe's record from yt-dlp's JSON (already parsed); exposed for tests.
YoutubeProbe probe_from_json(const nlohmann::json& value);

}  // namespace tavix::download
