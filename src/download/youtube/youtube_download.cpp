/*
 * Checks what a YouTube link offers and downloads it as an MP3. Both commands refuse other links
 * before starting yt-dlp, then probe the link and plan the bitrate from the probe's answer. A
 * download goes on to fetch the audio into a temporary work folder, convert it on the blocking
 * pool and remove the folder, sending a progress event at each phase. Each step returns its error
 * at once, so "done" is sent only after a successful conversion.
 */
#include "download/youtube/youtube_download.h"

#include <array>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "download/youtube/youtube_url.h"
#include "lib/app.h"
#include "lib/json/field_readers.h"
#include "lib/json/value_reader.h"
#include "lib/runtime/runtime.h"
#include "lib/utf8.h"
#include "media/mp3_output.h"
#include "media/work_folder.h"
#include "platform/path_text.h"

namespace tavix::download {

namespace {

// The order matters: read_youtube_download_request takes index 0 as the url and the other index as
// the destination folder.
constexpr std::array<std::string_view, 2> kRequestKeys = {"url", "destination_folder"};

void send_progress(App& app, std::string_view phase, std::uint32_t current, std::uint32_t total) {
  app.emit("youtube-download-progress", to_json(YoutubeDownloadProgress{phase, current, total}));
}

bool is_existing_folder(const std::string& text) {
  if (text.empty()) return false;
  std::error_code error;
  // With an error_code, a path that cannot be examined counts as no folder instead of throwing.
  return std::filesystem::is_directory(platform::path_from_utf8(text), error);
}

// The conversion on the blocking pool; a conversion that ends abnormally becomes a text.
Result<media::ConvertedMp3> convert_guarded(const std::filesystem::path& source,
                                            const std::filesystem::path& destination,
                                            const std::optional<std::string>& artist,
                                            const std::string& title, std::uint32_t bitrate) {
  try {
    return media::convert_download_to_mp3(source, destination, artist, title, bitrate);
  } catch (const std::exception& failure) {
    return make_error(std::string("Falha interna na conversão para MP3: ") + failure.what());
  }
}

}  // namespace

// The first limit that holds decides: 130 kbps is above 112 but within 160, so it gives 192. An
// unknown rate gets 320, while a known 0 gets 128.
std::uint32_t plan_mp3_bitrate(std::optional<std::uint32_t> source_kbps) {
  if (!source_kbps) return 320;
  if (*source_kbps <= 112) return 128;
  if (*source_kbps <= 160) return 192;
  if (*source_kbps <= 224) return 256;
  return 320;
}

Result<YoutubeDownloadRequest> read_youtube_download_request(const nlohmann::json& value) {
  json::ValueReader reader(value);
  YoutubeDownloadRequest request;
  const bool read =
      reader.read_struct("YoutubeDownloadRequest", kRequestKeys, 0b11, [&](std::size_t index) {
        return json::read_text(reader, index == 0 ? request.url : request.destination_folder);
      });
  if (!read) return make_error(reader.error().message);
  return request;
}

asio::awaitable<Result<YoutubeQualityInfo>> check_youtube_quality(YtDlpSidecar sidecar,
                                                                  std::string url) {
  if (!is_youtube_url(url)) co_return make_error(kNotYoutubeText);
  // Named tasks: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto probing = probe_youtube_link(std::move(sidecar), url);
  auto probe = co_await std::move(probing);
  if (!probe) co_return std::move(probe).take_error();
  // The planned rate comes from the same function the download uses, so both agree for the same
  // source bitrate.
  co_return YoutubeQualityInfo{probe->title, probe->artist, probe->source_codec,
                               probe->source_bitrate_kbps,
                               plan_mp3_bitrate(probe->source_bitrate_kbps)};
}

asio::awaitable<Result<YoutubeDownloadResult>> download_from_youtube(
    App& app, YtDlpSidecar sidecar, YoutubeDownloadRequest request) {
  if (!is_youtube_url(request.url)) co_return make_error(kNotYoutubeText);
  // Checked before the probe, so a wrong folder costs no yt-dlp run.
  if (!is_existing_folder(request.destination_folder)) {
    co_return make_error("Pasta de destino não encontrada: " + request.destination_folder);
  }
  send_progress(app, "resolving_info", 0, 0);
  // The sidecar is copied here because the download below still needs it; only that last use moves
  // it.
  auto probing = probe_youtube_link(sidecar, request.url);
  auto probe = co_await std::move(probing);
  if (!probe) co_return std::move(probe).take_error();

  // Removed with its content on every way out of this command.
  auto work = media::WorkFolder::create(media::WorkFolder::prefix_for(media::kYoutubeWorkFolder));
  if (!work) co_return std::move(work).take_error();
  // The exact name yt-dlp is told to write and the converter then reads.
  const auto audio = work->path() / "audio.m4a";
  ProgressReceiver on_progress = [&app](std::uint32_t percentage) {
    send_progress(app, "downloading", percentage, 100);
  };
  auto downloading =
      download_youtube_audio(std::move(sidecar), request.url, audio, std::move(on_progress));
  auto downloaded = co_await std::move(downloading);
  if (!downloaded) co_return std::move(downloaded).take_error();

  send_progress(app, "converting", 0, 0);
  const std::uint32_t planned = plan_mp3_bitrate(probe->source_bitrate_kbps);
  // The closure owns copies of the paths and texts, so the work on the other thread does not lean
  // on this coroutine's locals.
  auto convert = [audio, destination = platform::path_from_utf8(request.destination_folder),
                  artist = probe->artist, title = probe->title,
                  planned] { return convert_guarded(audio, destination, artist, title, planned); };
  auto converting = run_blocking(app.runtime(), std::move(convert));
  auto converted = co_await std::move(converting);
  // Done before the result is looked at, so the downloaded audio goes whether or not the
  // conversion worked.
  work->remove();
  if (!converted) co_return std::move(converted).take_error();
  send_progress(app, "done", 100, 100);

  // The path and bitrate come from the conversion, not from the plan, so the reply tells what was
  // really written.
  co_return YoutubeDownloadResult{to_valid_utf8(platform::path_to_utf8(converted->path)),
                                  probe->title, probe->artist, converted->bitrate_kbps};
}

}  // namespace tavix::download
