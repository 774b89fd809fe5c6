/*
 * Resolves Spotify links and downloads the requested tracks for the page. Resolving goes through
 * the web service with the account state, while downloading works with the Soulseek state instead.
 * Both bodies create the task first, await it in a separate statement, and then turn the result
 * into JSON or an error reply.
 */
#include "commands/spotify_commands.h"

#include "account/account_state.h"
#include "account/web_service.h"
#include "download/slskd/slskd_state.h"
#include "download/spotify/spotify_link.h"
#include "download/track_jobs/spotify_download.h"
#include "lib/app.h"

namespace tavix::commands {

namespace {

Result<std::string> url_arg(const CommandContext& context) { return context.text_arg("url"); }

Result<download::SpotifyDownloadRequest> request_arg(const CommandContext& context) {
  return context.record_arg<download::SpotifyDownloadRequest>(
      "request", download::spotify_download_request_from_value);
}

}  // namespace

asio::awaitable<CommandReply> spotify_load_url(App& app, std::string url) {
  auto account = app.state<account::AccountState>();
  // Named locals keep the service and the account state alive until the link is resolved, since
  // the task runs only while it is awaited.
  const auto service = account::built_in_web_service(app.runtime());
  // A named task: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto resolving = download::resolve_spotify_link(service, *account, std::move(url));
  // An asio awaitable can only be moved, and is awaited once, hence the std::move.
  auto result = co_await std::move(resolving);
  if (!result) co_return std::move(result).take_error();
  co_return download::to_json(*result);
}

asio::awaitable<CommandReply> download_spotify_tracks(App& app,
                                                      download::SpotifyDownloadRequest request) {
  auto slskd = app.state<slskd::SlskdState>();
  // A named task: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto downloading = download::download_spotify_tracks(app, std::move(slskd), std::move(request));
  auto results = co_await std::move(downloading);
  // Only a failure of the whole request ends here; the outcome of single tracks is part of
  // `results`.
  if (!results) co_return std::move(results).take_error();
  co_return download::to_json(*results);
}

void register_spotify_commands(Dispatcher& dispatcher) {
  dispatcher.register_task<std::string>("spotify_load_url", url_arg, spotify_load_url);
  dispatcher.register_task<download::SpotifyDownloadRequest>("download_spotify_tracks", request_arg,
                                                             download_spotify_tracks);
}

}  // namespace tavix::commands
