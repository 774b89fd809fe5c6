#pragma once

#include <asio/awaitable.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "download/spotify/spotify_records.h"
#include "download/spotify/track_job.h"

namespace tavix {
class Runtime;
}

namespace tavix::download {

// One track's job; tests put their own in place of download_spotify_track.
using TrackJob = std::function<asio::awaitable<SpotifyDownloadResult>(
    std::shared_ptr<TrackJobShared>, SpotifyTrack, std::filesystem::path)>;

// Starts one job per track at once (the shared permits bound how many work) and collects their
// results in the order of `tracks`. A job that ends abnormally gives a "not_found" result of
// its own, whose status names the fault; the other results are kept.
asio::awaitable<std::vector<SpotifyDownloadResult>> download_tracks(
    Runtime& runtime, std::shared_ptr<TrackJobShared> shared, std::vector<SpotifyTrack> tracks,
    std::filesystem::path destination, TrackJob job = download_spotify_track);

}  // namespace tavix::download
