#include "download/slskd/soulseek_attempt.h"
#include "download/spotify/track_sources.h"
#include "lib/utf8.h"

namespace tavix::download {

namespace {

asio::awaitable<std::optional<SpotifyDownloadResult>> try_soulseek(
    Runtime& runtime, std::shared_ptr<slskd::SlskdState> slskd, SpotifyTrack track,
    std::string artist, std::filesystem::path destination) {
  slskd::TrackToFind wanted{track.title, track.artists, track.album, track.duration_ms};
  // A named task: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto attempt = slskd::fetch_track_from_soulseek(runtime, *slskd, std::move(wanted), destination,
                                                  artist, slskd::SoulseekTimings{});
  auto found = co_await std::move(attempt);
  if (!found) co_return std::nullopt;
  co_return SpotifyDownloadResult{track.title,
                                  artist,
                                  DownloadSource::kSoulseek,
                                  found->quality_label,
                                  to_valid_utf8(found->file_path.string()),
                                  "Concluído."};
}

}  // namespace

decltype(TrackSources::soulseek) soulseek_source(Runtime& runtime,
                                                 std::shared_ptr<slskd::SlskdState> slskd) {
  return
      [&runtime, slskd](SpotifyTrack track, std::string artist, std::filesystem::path destination) {
        return try_soulseek(runtime, slskd, std::move(track), std::move(artist),
                            std::move(destination));
      };
}

}  // namespace tavix::download
