#include "account/bootstrap.h"

#include "account/api_envelope.h"
#include "account/authorized_request.h"
#include "account/client_platform.h"
#include "account/session.h"
#include "lib/app_identity.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/url_rules.h"

namespace tavix::account {

namespace {

// With the session's token when there is one. A token the service refuses, and that no refresh
// replaces, leaves the request to go out again without it, as for a signed-out start.
asio::awaitable<Result<net::HttpReply>> send_bootstrap(const WebService& service,
                                                       AccountState& account,
                                                       net::HttpClient& client,
                                                       net::HttpRequest request,
                                                       Result<std::string> token) {
  if (token) {
    auto sent = co_await send_authorized(service, account, client, request, std::move(*token));
    if (sent) co_return std::move(*sent);
  }
  co_return co_await net::send_request(service.runtime, client, request);
}

}  // namespace

asio::awaitable<Result<BootstrapResult>> bootstrap_app(const WebService& service,
                                                       AccountState& account) {
  // Without a session the request goes out unauthorized; the provider's text is not shown. A
  // store that cannot be read says nothing about the session: its text fails the start, which
  // the page offers to retry.
  auto obtained = co_await obtain_access_token(service, account);
  if (obtained.store_failed) co_return std::move(obtained.token).take_error();
  auto token = std::move(obtained.token);

  net::HttpClient client;
  net::HttpRequest request;
  request.url =
      net::with_query(service.url("/app-config/bootstrap"), {{"version", kVersion},
                                                             {"platform", kClientPlatform},
                                                             {"arch", kClientArch},
                                                             {"channel", kReleaseChannel}});
  auto reply = co_await send_bootstrap(service, account, client, request, std::move(token));
  if (!reply) co_return make_error("Falha ao consultar o servidor: " + reply.error());
  if (!net::is_success_status(reply->status)) {
    co_return make_error("O servidor respondeu com erro (" + net::status_text(reply->status) +
                         ").");
  }
  if (reply->body_failure)
    co_return make_error("Resposta inesperada do servidor: " + *reply->body_failure);
  auto result = decode_envelope<BootstrapResult>(reply->body, read_bootstrap_result);
  if (!result) co_return make_error("Resposta inesperada do servidor: " + result.error());
  co_return std::move(*result);
}

}  // namespace tavix::account
