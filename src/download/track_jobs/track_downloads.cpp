/*
 * Runs one spawned task per track and gathers the outcomes. A first loop builds and spawns the
 * jobs, keeping each handle beside the texts a failure result needs; a second joins them in the
 * same order, so results line up with the tracks whichever job ends first.
 */
#include "download/track_jobs/track_downloads.h"

#include "download/spotify/artist_text.h"
#include "lib/runtime/task_handle.h"

namespace tavix::download {

namespace {

// What a crashed job's result is built from.
struct PendingTrack {
  TaskHandle<SpotifyDownloadResult> handle;
  std::string title;
  std::string artist;
};

}  // namespace

asio::awaitable<std::vector<SpotifyDownloadResult>> download_tracks(
    Runtime& runtime, std::shared_ptr<TrackJobShared> shared, std::vector<SpotifyTrack> tracks,
    std::filesystem::path destination, TrackJob job) {
  std::vector<PendingTrack> pending;
  pending.reserve(tracks.size());
  for (std::size_t index = 0; index < tracks.size(); ++index) {
    // Taken before the track is moved into the job: tracks[index] must not be read after that.
    std::string title = tracks[index].title;
    std::string artist = spotify_artist_text(tracks[index].artists);
    auto work = job(shared, std::move(tracks[index]), destination);
    pending.push_back(PendingTrack{
        TaskHandle<SpotifyDownloadResult>::spawn(runtime, std::move(work),
                                                 "download_spotify_track#" + std::to_string(index)),
        std::move(title), std::move(artist)});
  }
  std::vector<SpotifyDownloadResult> results;
  results.reserve(pending.size());
  for (auto& track : pending) {
    auto result = co_await track.handle.join();
    if (result) {
      results.push_back(std::move(*result));
    } else {
      // The fault becomes this track's own entry, so the loop goes on and results has one entry
      // per track.
      results.push_back(not_found_result(std::move(track.title), std::move(track.artist),
                                         std::string(kInternalFaultPrefix) + result.error()));
    }
  }
  co_return results;
}

}  // namespace tavix::download
