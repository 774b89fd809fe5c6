/*
 * Resolves a Spotify link through the web service: an access token is obtained first, the request
 * is sent with it, and the reply then passes several checks before its body is decoded. The status
 * is tested before the body, so a refusal with an unreadable body is still reported as a refusal.
 */
#include "download/spotify/spotify_link.h"

#include "account/account_state.h"
#include "account/api_envelope.h"
#include "account/authorized_request.h"
#include "account/session.h"
#include "account/web_service.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/url_rules.h"

namespace tavix::download {

namespace {

// A refusal's text: the service's own non-empty `error`, else the status.
std::string refusal_text(const net::HttpReply& reply) {
  // With a body failure the `error` field is not looked for, and the text falls back to the
  // status.
  if (!reply.body_failure) {
    auto error = account::read_api_error_body(reply.body);
    if (error && !error->empty()) return *error;
  }
  return "O servidor recusou a consulta ao Spotify (" + net::status_text(reply.status) + ").";
}

}  // namespace

asio::awaitable<Result<SpotifyLoadResult>> resolve_spotify_link(const account::WebService& service,
                                                                account::AccountState& account,
                                                                std::string link,
                                                                std::chrono::milliseconds timeout) {
  // `service` and `account` are references used across suspensions, so the caller keeps both alive
  // until the coroutine ends.
  auto token = co_await account::ensure_access_token(service, account);
  if (!token) co_return std::move(token).take_error();

  // A client of its own: no connection is shared with another call.
  net::HttpClient client;
  net::HttpRequest request;
  request.url = net::with_query(service.url("/spotify/resolve"), {{"url", link}});
  request.timeout = timeout;
  request.body_limit = kSpotifyReplyBodyLimit;
  auto sent = co_await account::send_authorized(service, account, client, std::move(request),
                                                std::move(*token));
  // Two results are nested here: the outer error goes on unchanged, while the inner one is the
  // client's and gets a prefix.
  if (!sent) co_return std::move(sent).take_error();
  // Refers into `sent`, which must not be moved from while the reply is in use.
  const auto& reply = *sent;
  if (!reply) co_return make_error("Falha ao consultar o Spotify: " + reply.error());
  if (!net::is_success_status(reply->status)) co_return make_error(refusal_text(*reply));

  // A body that could not be read and one that does not decode share this text; the decoder's own
  // error is dropped.
  const std::string unexpected =
      "Resposta inesperada do servidor: " + std::string(net::kDecodeError);
  if (reply->body_failure) co_return make_error(unexpected);
  auto result = decode_spotify_load_reply(reply->body);
  if (!result) co_return make_error(unexpected);
  co_return std::move(*result);
}

}  // namespace tavix::download
