/*
 * Builds the pair of callables a track is fetched with and carries out the YouTube one. The
 * fallback probes the query, compares the hit with the wanted track, downloads the audio into a
 * temporary work folder and converts it to an MP3 in the destination. Until the conversion, a
 * failure means that nothing was found, unless the temporary folder is full; a failed conversion
 * is passed on with its text.
 */
#include "download/spotify/track_sources.h"

#include "download/spotify/youtube_hit.h"
#include "download/youtube/youtube_download.h"
#include "download/youtube/yt_dlp.h"
#include "lib/runtime/runtime.h"
#include "lib/utf8.h"
#include "media/mp3_output.h"
#include "media/work_folder.h"
#include "media/write_errors.h"
#include "platform/path_text.h"

namespace tavix::download {

namespace {

// The text becomes `file_path` in the result's JSON, which has to be valid UTF-8; for a name that
// is not, it can differ from the path on disk.
std::string path_text(const std::filesystem::path& path) {
  return to_valid_utf8(platform::path_to_utf8(path));
}

// No room for the audio is the track's status; any other failure makes it "not found".
FallbackOutcome nothing_unless_full(Error failure) {
  // The case is recognised by the start of the text alone, so the error must keep being made with
  // this same prefix.
  if (failure.text.starts_with(media::kTemporaryFolderFullPrefix)) return failure;
  return std::nullopt;
}

asio::awaitable<FallbackOutcome> try_youtube(Runtime& runtime, YtDlpSidecar yt_dlp,
                                             std::string query, std::string title,
                                             std::string artist, slskd::TrackToFind wanted,
                                             std::filesystem::path destination) {
  auto probing = probe_youtube_link(yt_dlp, query);
  auto probe = co_await std::move(probing);
  // This comes before the folder is made, so an unfit hit costs no download. A failed probe counts
  // the same, and its error is dropped.
  if (!probe || !is_acceptable_youtube_hit(wanted, *probe)) {
    co_return std::nullopt;
  }
  // Removed with all it holds on every way out, also when the download or the conversion fails.
  auto folder =
      media::WorkFolder::create(media::WorkFolder::prefix_for(media::kYoutubeFallbackWorkFolder));
  if (!folder) co_return nothing_unless_full(std::move(folder).take_error());
  const std::filesystem::path download = folder->path() / "audio.m4a";
  // The empty callback discards the download's percentage-like updates, as the job reports only
  // finished tracks.
  auto downloading = download_youtube_audio(yt_dlp, query, download, [](std::uint32_t) {});
  auto run = co_await std::move(downloading);
  if (!run) co_return nothing_unless_full(std::move(run).take_error());
  std::error_code ignored;
  // A run without an error may still leave no file, which counts as no audio. The error_code
  // overload returns false instead of throwing when the check itself fails.
  if (!std::filesystem::is_regular_file(download, ignored)) co_return std::nullopt;
  const std::uint32_t bitrate = plan_mp3_bitrate(probe->source_bitrate_kbps);
  // The closure owns copies of its inputs, so the blocking work does not reach into this
  // coroutine's variables.
  auto convert = [download, destination, artist, title, bitrate] {
    return media::convert_download_to_mp3(download, destination, artist, title, bitrate);
  };
  auto converting = run_blocking(runtime, std::move(convert));
  // `folder` lives in this frame, so the downloaded file stays in place until the conversion has
  // ended.
  auto converted = co_await std::move(converting);
  // The audio was there but could not be made into an MP3, so this error becomes the outcome's
  // `failure` instead of nothing.
  if (!converted) co_return std::move(converted).take_error();
  // The bitrate is the one the conversion reports, not the planned one.
  co_return FallbackFile{path_text(converted->path), converted->bitrate_kbps};
}

asio::awaitable<FallbackOutcome> youtube_with(Runtime& runtime, std::optional<YtDlpSidecar> yt_dlp,
                                              std::string query, std::string title,
                                              std::string artist, slskd::TrackToFind wanted,
                                              std::filesystem::path destination) {
  // The lookup result is kept only in this call's copy, so without a given sidecar each track
  // looks for yt-dlp again. A failed lookup means no fallback for the track, not an error.
  if (!yt_dlp) {
    auto found = resolve_yt_dlp();
    if (!found) co_return std::nullopt;
    yt_dlp = std::move(*found);
  }
  auto fallback = try_youtube(runtime, std::move(*yt_dlp), std::move(query), std::move(title),
                              std::move(artist), std::move(wanted), std::move(destination));
  co_return co_await std::move(fallback);
}

}  // namespace

TrackSources soulseek_then_youtube(Runtime& runtime, std::shared_ptr<slskd::SlskdState> slskd,
                                   std::optional<YtDlpSidecar> yt_dlp,
                                   slskd::SoulseekTimings soulseek_timings) {
  return TrackSources{
      soulseek_source(runtime, std::move(slskd), soulseek_timings),
      [&runtime, yt_dlp](std::string query, std::string title, std::string artist,
                         slskd::TrackToFind wanted, std::filesystem::path destination) {
        // The values are moved or copied into the coroutine's own parameters, so a running
        // download does not need this callable; `runtime` is a reference and must outlive it.
        return youtube_with(runtime, yt_dlp, std::move(query), std::move(title), std::move(artist),
                            std::move(wanted), std::move(destination));
      }};
}

}  // namespace tavix::download
