/*
 * Checks the quality of a YouTube link and downloads from YouTube by way of yt-dlp. Each command
 * first resolves the yt-dlp program and stops with an error if that fails, then hands it over to
 * the download code and awaits the task.
 */
#include "commands/youtube_commands.h"

#include "download/youtube/yt_dlp.h"

namespace tavix::commands {

namespace {

Result<std::string> url_arg(const CommandContext& context) { return context.text_arg("url"); }

Result<download::YoutubeDownloadRequest> request_arg(const CommandContext& context) {
  return context.record_arg<download::YoutubeDownloadRequest>(
      "request", download::read_youtube_download_request);
}

// Works for each record type that has a to_json overload in the download namespace.
template <class Record>
CommandReply reply_of(Result<Record> result) {
  if (!result) return std::move(result).take_error();
  return download::to_json(*result);
}

}  // namespace

asio::awaitable<CommandReply> check_youtube_quality(App&, std::string url) {
  auto sidecar = download::resolve_yt_dlp();
  // The prefix tells a failed preparation from a failed check: an error "x" reaches the page as
  // "Não foi possível preparar o yt-dlp: x".
  if (!sidecar) co_return make_error("Não foi possível preparar o yt-dlp: " + sidecar.error());
  auto checking = download::check_youtube_quality(std::move(*sidecar), std::move(url));
  co_return reply_of(co_await std::move(checking));
}

asio::awaitable<CommandReply> download_from_youtube(App& app,
                                                    download::YoutubeDownloadRequest request) {
  auto sidecar = download::resolve_yt_dlp();
  if (!sidecar) co_return make_error("Não foi possível preparar o yt-dlp: " + sidecar.error());
  // `sidecar` and `request` are moved into the task and must not be used afterwards.
  auto downloading = download::download_from_youtube(app, std::move(*sidecar), std::move(request));
  co_return reply_of(co_await std::move(downloading));
}

void register_youtube_commands(Dispatcher& dispatcher) {
  dispatcher.register_task<std::string>("check_youtube_quality", url_arg, check_youtube_quality);
  dispatcher.register_task<download::YoutubeDownloadRequest>("download_from_youtube", request_arg,
                                                             download_from_youtube);
}

}  // namespace tavix::commands
