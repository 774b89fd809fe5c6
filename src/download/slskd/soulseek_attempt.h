#pragma once

#include <asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "download/slskd/slskd_state.h"
#include "download/slskd/soulseek_timings.h"
#include "download/slskd/track_to_find.h"
#include "download/spotify/spotify_records.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// A track fetched over Soulseek: the MP3 written into the destination folder and the quality
// label of the file it was made from.
struct SoulseekDownload {
  std::filesystem::path file_path;
  std::string quality_label;
};

// One attempt at a track: the searches, the ranking, the transfer of the best acceptable file
// (is_acceptable_candidate) of the first query that has one, and the MP3 made from it in
// `destination`, named and tagged from `artist` and the title. A search that failed (a daemon
// that errs, a reply too big) and a received file that could not be made into the MP3 (no audio
// it knows, a destination it cannot write) are the error; none on every other failure; a daemon
// on another host is not tried, since its files are not on this machine. The work folder never
// outlives the attempt.
asio::awaitable<Result<std::optional<SoulseekDownload>>> fetch_track_from_soulseek(
    Runtime& runtime, SlskdState& state, TrackToFind track, std::filesystem::path destination,
    std::string artist, SoulseekTimings timings);

// What the Soulseek attempt at a track of a Spotify download came to: its result; nothing; or
// nothing for the reason in `failure` (its search or its file failed).
struct SoulseekOutcome {
  SoulseekOutcome() = default;
  SoulseekOutcome(std::nullopt_t) {}
  SoulseekOutcome(download::SpotifyDownloadResult found) : result(std::move(found)) {}
  SoulseekOutcome(Error search_failure) : failure(std::move(search_failure.text)) {}

  std::optional<download::SpotifyDownloadResult> result;
  std::optional<std::string> failure;
};

// The Soulseek attempt at one track of a Spotify download: its result with source "soulseek",
// the chosen file's quality label, the MP3's path and "Concluído.", or none, or the reason it
// failed.
asio::awaitable<SoulseekOutcome> try_soulseek_download(Runtime& runtime, SlskdState& state,
                                                       download::SpotifyTrack track,
                                                       std::filesystem::path destination,
                                                       std::string artist,
                                                       SoulseekTimings timings = {});

}  // namespace tavix::slskd
