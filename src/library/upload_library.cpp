/*
 * Turns the crates into one JSON body and sends it with a single authorized PUT. The token is
 * fetched first, so a token failure ends the call before a track file is opened.
 */
#include "library/upload_library.h"

#include "account/authorized_request.h"
#include "account/session.h"
#include "lib/runtime/runtime.h"
#include "net/http_client.h"
#include "net/http_status.h"

namespace tavix::library {

asio::awaitable<Status> upload_library(const account::WebService& service,
                                       account::AccountState& account,
                                       std::span<const CrateTracks> crates,
                                       const serato::TrackPaths& track_paths) {
  auto token = co_await account::ensure_access_token(service, account);
  if (!token) co_return std::move(token).take_error();

  // Reading every track's tags blocks for a while: keep it off the task workers.
  auto collect = [&crates, &track_paths] { return library_upload_body(crates, track_paths); };
  // The references in `collect` hold because this coroutine waits here for the result; the caller
  // must keep the crates' data and `track_paths` alive until the whole task ends.
  std::string body = co_await run_blocking(service.runtime, std::move(collect));

  net::HttpRequest request;
  request.method = net::HttpMethod::kPut;
  request.url = service.url("/library/tracks");
  request.json_body = std::move(body);
  request.timeout = kLibraryUploadTimeout;
  // Only the status is used below.
  request.reads_body = false;

  net::HttpClient client;
  auto sent = co_await account::send_authorized(service, account, client, std::move(request),
                                                std::move(*token));
  if (!sent) co_return std::move(sent).take_error();
  // The outer result was handled above; this inner one holds either the response or the client's
  // error, so it is checked before the status is read.
  const auto& reply = *sent;
  if (!reply) co_return make_error("Falha ao enviar a biblioteca: " + reply.error());
  if (!net::is_success_status(reply->status)) {
    co_return make_error("O servidor recusou o envio da biblioteca (" +
                         net::status_text(reply->status) + ").");
  }
  co_return Status{};
}

}  // namespace tavix::library
