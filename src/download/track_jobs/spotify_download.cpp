#include "download/track_jobs/spotify_download.h"

#include <filesystem>
#include <limits>

#include "download/slskd/slskd_settings.h"
#include "download/spotify/track_sources.h"
#include "lib/app.h"
#include "platform/path_text.h"

namespace tavix::download {

asio::awaitable<Result<std::vector<SpotifyDownloadResult>>> download_spotify_tracks(
    App& app, std::shared_ptr<slskd::SlskdState> slskd, SpotifyDownloadRequest request,
    TrackJob job, SpotifyDownloadOptions options) {
  // Checked first: starting the daemon may take half a minute (an install, the login wait).
  std::error_code error;
  if (!std::filesystem::is_directory(platform::path_from_utf8(request.destination_folder), error)) {
    co_return make_error("Pasta de destino não encontrada: " + request.destination_folder);
  }
  // Whatever comes of it, the tracks go on: they use whatever daemon is recorded. No Soulseek
  // account set up is no failure; a daemon that could not be started or reached is said in each
  // track's status, for the DJ to act on.
  std::string soulseek_failure;
  if (slskd::load_slskd_settings(app.settings())) {
    auto started = co_await slskd::ensure_slskd_started(app, *slskd, options.connect);
    if (!started) soulseek_failure = started.error();
  }
  const auto total = static_cast<std::uint32_t>(
      std::min<std::size_t>(request.tracks.size(), std::numeric_limits<std::uint32_t>::max()));
  auto shared = std::make_shared<TrackJobShared>(
      total, soulseek_then_youtube(app.runtime(), slskd, std::nullopt, options.soulseek),
      [&app](const SpotifyDownloadProgress& progress) {
        app.emit("spotify-download-progress", to_json(progress));
      });
  shared->soulseek_failure = std::move(soulseek_failure);
  // A named task: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto downloads =
      download_tracks(app.runtime(), std::move(shared), std::move(request.tracks),
                      platform::path_from_utf8(request.destination_folder), std::move(job));
  co_return co_await std::move(downloads);
}

}  // namespace tavix::download
