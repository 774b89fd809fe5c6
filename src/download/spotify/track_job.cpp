#include "download/spotify/track_job.h"

#include <exception>

#include "download/spotify/artist_text.h"

namespace tavix::download {

namespace {

asio::awaitable<SpotifyDownloadResult> fetch(const TrackJobShared& shared,
                                             const SpotifyTrack& track, const std::string& artist,
                                             const std::filesystem::path& destination) {
  // The awaited tasks are named first: g++ 12 may destroy the copies made for their
  // arguments twice when they are temporaries of the co_await expression.
  // Why Soulseek could not be used for this track, said when YouTube does not make up for it.
  std::string soulseek_failure = shared.soulseek_failure;
  if (shared.sources.soulseek) {
    auto attempt = shared.sources.soulseek(track, artist, destination);
    auto found = co_await std::move(attempt);
    if (found.result) co_return std::move(*found.result);
    if (found.failure && soulseek_failure.empty()) soulseek_failure = std::move(*found.failure);
  }
  if (shared.sources.youtube) {
    slskd::TrackToFind wanted{track.title, track.artists, track.album, track.duration_ms};
    auto fallback = shared.sources.youtube(youtube_search_query(artist, track.title), track.title,
                                           artist, std::move(wanted), destination);
    auto outcome = co_await std::move(fallback);
    if (outcome.failure) co_return not_found_result(track.title, artist, *outcome.failure);
    if (const auto& file = outcome.file) {
      const std::string status =
          soulseek_failure.empty() ? std::string(kYoutubeStatus)
                                   : std::string(kYoutubeWithoutSoulseekStatus) + soulseek_failure;
      co_return SpotifyDownloadResult{track.title,
                                      artist,
                                      DownloadSource::kYoutube,
                                      "MP3 " + std::to_string(file->bitrate_kbps) + "kbps",
                                      file->path,
                                      status};
    }
  }
  if (!soulseek_failure.empty()) {
    co_return not_found_result(track.title, artist,
                               std::string(kNotFoundWithoutSoulseekStatus) + soulseek_failure);
  }
  co_return not_found_result(track.title, artist);
}

// An exception on the way (out of memory, a thread that cannot start) ends this track, not
// the request.
asio::awaitable<SpotifyDownloadResult> fetch_guarded(const TrackJobShared& shared,
                                                     const SpotifyTrack& track,
                                                     const std::string& artist,
                                                     const std::filesystem::path& destination) {
  std::string fault;
  try {
    auto fetching = fetch(shared, track, artist, destination);
    co_return co_await std::move(fetching);
  } catch (const std::exception& error) {
    fault = error.what();
  } catch (...) {
    fault = "erro desconhecido";
  }
  co_return not_found_result(track.title, artist, std::string(kInternalFaultPrefix) + fault);
}

}  // namespace

SpotifyDownloadResult not_found_result(std::string title, std::string artist, std::string status) {
  return SpotifyDownloadResult{std::move(title), std::move(artist), DownloadSource::kNotFound, "",
                               std::nullopt,     std::move(status)};
}

asio::awaitable<SpotifyDownloadResult> download_spotify_track(
    std::shared_ptr<TrackJobShared> shared, SpotifyTrack track, std::filesystem::path destination) {
  AsyncPermit permit = co_await shared->permits.acquire();
  const std::string title = track.title;
  const std::string artist = spotify_artist_text(track.artists);
  SpotifyDownloadResult result = co_await fetch_guarded(*shared, track, artist, destination);
  // The event goes out before the permit is released, so the next track starts after it.
  const std::uint32_t completed = shared->completed.fetch_add(1) + 1;
  shared->report(SpotifyDownloadProgress{completed, shared->total, title});
  permit.release();
  co_return result;
}

}  // namespace tavix::download
