#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <vector>

#include "base/result.h"
#include "download/slskd/slskd_connect.h"
#include "download/slskd/slskd_state.h"
#include "download/slskd/soulseek_timings.h"
#include "download/spotify/spotify_records.h"
#include "download/track_jobs/track_downloads.h"

namespace tavix {
class App;
}

namespace tavix::download {

// The daemon start's and the Soulseek attempts' waits; tests shorten them.
struct SpotifyDownloadOptions {
  slskd::ConnectOptions connect;
  slskd::SoulseekTimings soulseek{};
};

// `download_spotify_tracks`: the destination check ("Pasta de destino não encontrada: {folder}"),
// a best-effort start of the daemon (when a Soulseek account is set up, its failure goes into
// every track's status), then one job per track, two at a time, each sending
// "spotify-download-progress" once; the results in request order. The jobs use whatever daemon
// `slskd` holds when they run.
asio::awaitable<Result<std::vector<SpotifyDownloadResult>>> download_spotify_tracks(
    App& app, std::shared_ptr<slskd::SlskdState> slskd, SpotifyDownloadRequest request,
    TrackJob job = download_spotify_track, SpotifyDownloadOptions options = {});

}  // namespace tavix::download
