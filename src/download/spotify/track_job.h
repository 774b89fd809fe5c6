#pragma once

#include <asio/awaitable.hpp>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "download/slskd/soulseek_attempt.h"
#include "download/slskd/track_to_find.h"
#include "download/spotify/spotify_records.h"
#include "lib/runtime/async_semaphore.h"

namespace tavix::download {

// The MP3 that the YouTube fallback wrote.
struct FallbackFile {
  std::string path;
  std::uint32_t bitrate_kbps = 0;  // the bitrate LAME used
};

// What the YouTube fallback came to: its MP3; nothing (YouTube has no audio for the track); or
// the audio could not be made into the MP3, for the reason in `failure`.
struct FallbackOutcome {
  FallbackOutcome(std::nullopt_t) {}
  FallbackOutcome(FallbackFile made) : file(std::move(made)) {}
  FallbackOutcome(Error conversion_failure) : failure(std::move(conversion_failure.text)) {}

  std::optional<FallbackFile> file;
  std::optional<std::string> failure;
};

// Where a track can come from, in the order they are tried. A source that cannot supply the
// track yields nothing; only the fallback tells a conversion that failed. The callables return
// coroutines that take their arguments by value.
struct TrackSources {
  // A finished Soulseek result, or none, or the reason its search failed.
  std::function<asio::awaitable<slskd::SoulseekOutcome>(SpotifyTrack track, std::string artist,
                                                        std::filesystem::path destination)>
      soulseek;
  // The fallback's MP3, named and tagged from `title` and `artist`, or none, or the text of the
  // conversion that failed; a hit that is not an acceptable recording of `wanted` is none too.
  std::function<asio::awaitable<FallbackOutcome>(std::string query, std::string title,
                                                 std::string artist, slskd::TrackToFind wanted,
                                                 std::filesystem::path destination)>
      youtube;
};

// What the jobs of one download request share.
struct TrackJobShared {
  TrackJobShared(std::uint32_t total, TrackSources sources,
                 std::function<void(const SpotifyDownloadProgress&)> report)
      : total(total), sources(std::move(sources)), report(std::move(report)) {}

  // At most two tracks of a request are fetched at a time.
  AsyncSemaphore permits{2};
  std::atomic<std::uint32_t> completed{0};
  const std::uint32_t total;
  const TrackSources sources;
  // Sends "spotify-download-progress"; a failed send is the sink's concern.
  const std::function<void(const SpotifyDownloadProgress&)> report;
  // Why the daemon could not be started or reached for this request; empty when it could, or
  // when no Soulseek account is set up. Set before the first job starts.
  std::string soulseek_failure;
};

// The status texts of the job's own results.
inline constexpr std::string_view kYoutubeStatus =
    "Concluído (não encontrada no Soulseek; baixada do YouTube).";
inline constexpr std::string_view kNotFoundStatus = "Não encontrada no Soulseek nem no YouTube.";
// What follows the status of a track that YouTube gave, or did not, when Soulseek could not be
// used: the reason comes after it.
inline constexpr std::string_view kYoutubeWithoutSoulseekStatus =
    "Concluído (baixada do YouTube). O Soulseek não pôde ser usado: ";
inline constexpr std::string_view kNotFoundWithoutSoulseekStatus =
    "Não encontrada no YouTube. O Soulseek não pôde ser usado: ";
// The start of the status of a track whose job met an internal fault.
inline constexpr std::string_view kInternalFaultPrefix = "Falha interna ao baixar faixa: ";

// The "not_found" result of a track.
SpotifyDownloadResult not_found_result(std::string title, std::string artist,
                                       std::string status = std::string(kNotFoundStatus));

// Fetches one track under one permit: Soulseek first, then the YouTube search; counts it and
// reports it once, whatever the outcome. Never fails: a conversion that fails gives "not_found"
// with its text, an internal fault (an exception) "not_found" with kInternalFaultPrefix.
asio::awaitable<SpotifyDownloadResult> download_spotify_track(
    std::shared_ptr<TrackJobShared> shared, SpotifyTrack track, std::filesystem::path destination);

}  // namespace tavix::download
