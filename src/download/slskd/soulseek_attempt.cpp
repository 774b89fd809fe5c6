/*
 * Makes one attempt to get a track over Soulseek, from search to finished MP3.
 * fetch_track_from_soulseek takes a connection, searches query by query, downloads the chosen file
 * into a temporary work folder and converts it into the destination. try_soulseek_download wraps
 * that for a Spotify download and turns the three outcomes (a file, nothing, an error) into a
 * SoulseekOutcome. Which failures become an error and which become nothing is decided step by step
 * along the way.
 */
#include "download/slskd/soulseek_attempt.h"

#include "download/slskd/candidate_acceptance.h"
#include "download/slskd/search_queries.h"
#include "download/slskd/soulseek_search.h"
#include "download/slskd/soulseek_transfer.h"
#include "lib/runtime/runtime.h"
#include "lib/utf8.h"
#include "media/mp3_output.h"
#include "media/work_folder.h"
#include "platform/path_text.h"

namespace tavix::slskd {

asio::awaitable<Result<std::optional<SoulseekDownload>>> fetch_track_from_soulseek(
    Runtime& runtime, SlskdState& state, TrackToFind track, std::filesystem::path destination,
    std::string artist, SoulseekTimings timings) {
  auto connection = co_await current_slskd_connection(state);
  // No connected daemon and a daemon without a local downloads folder both count as nothing found,
  // not as an error.
  if (!connection || !connection->downloads_dir) co_return std::optional<SoulseekDownload>();

  const std::vector<std::string> queries = build_search_queries(track);
  // Holds the track by reference, which works because the track lives in this coroutine's frame
  // until the search is over.
  const CandidateChoice choose = [&track](std::vector<SoulseekCandidate> candidates) {
    return choose_candidate(track, std::move(candidates));
  };
  auto chosen = co_await search_queries(runtime, *connection, queries, choose, timings);
  if (!chosen) co_return std::move(chosen).take_error();
  // The search worked but no query gave an acceptable file; a failed search has already returned
  // its error above.
  if (!*chosen) co_return std::nullopt;
  ScoredCandidate& best = **chosen;

  // Lives in this coroutine's frame, so it is released on each return below, and only after the
  // conversion that reads from it has finished.
  auto work_folder =
      media::WorkFolder::create(media::WorkFolder::prefix_for(media::kSoulseekWorkFolder));
  if (!work_folder) co_return std::nullopt;
  const PeerFile file{best.candidate.username, best.candidate.filename, best.candidate.size};
  auto found = co_await download_from_peer(runtime, state, file, work_folder->path(), timings);
  // A failed transfer gives nothing, and its error text is dropped.
  if (!found) co_return std::nullopt;

  const std::optional<std::string> artist_text = artist;
  const auto finalize = [&] {
    return media::finalize_soulseek_download_task(*found, destination, artist_text, track.title,
                                                  work_folder->path());
  };
  // The conversion blocks, so it runs on the blocking pool. Its lambda refers to locals of this
  // coroutine, which stays suspended until the work is done.
  auto written = co_await run_blocking(runtime, finalize);
  if (!written) co_return std::move(written).take_error();
  co_return SoulseekDownload{std::move(*written), std::move(best.quality_label)};
}

asio::awaitable<SoulseekOutcome> try_soulseek_download(Runtime& runtime, SlskdState& state,
                                                       download::SpotifyTrack track,
                                                       std::filesystem::path destination,
                                                       std::string artist,
                                                       SoulseekTimings timings) {
  // Copies the fields, because the title is moved into the result further down.
  TrackToFind wanted{track.title, track.artists, track.album, track.duration_ms};
  // The artist is passed as a copy for the same reason: the original goes into the result.
  auto attempt = fetch_track_from_soulseek(runtime, state, std::move(wanted),
                                           std::move(destination), artist, timings);
  auto attempted = co_await std::move(attempt);
  if (!attempted) co_return std::move(attempted).take_error();
  auto& download = *attempted;
  // Becomes an outcome with neither result nor failure, whereas the error above fills in the
  // failure text.
  if (!download) co_return std::nullopt;
  download::SpotifyDownloadResult result;
  result.title = std::move(track.title);
  result.artist = std::move(artist);
  result.source = download::DownloadSource::kSoulseek;
  result.quality_label = std::move(download->quality_label);
  // The path is turned into valid UTF-8 text, since a file name need not be valid Unicode.
  result.file_path = to_valid_utf8(platform::path_to_utf8(download->file_path));
  result.status = "Concluído.";
  co_return result;
}

}  // namespace tavix::slskd
