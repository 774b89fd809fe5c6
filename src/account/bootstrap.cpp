#include "account/bootstrap.h"

#include "account/api_envelope.h"
#include "account/client_platform.h"
#include "account/session.h"
#include "lib/app_identity.h"
#include "net/http_client.h"
#include "net/http_status.h"
#include "net/url_rules.h"

namespace tavix::account {

asio::awaitable<Result<BootstrapResult>> bootstrap_app(const WebService& service,
                                                       AccountState& account) {
  // Without a session the request goes out unauthorized; the provider's text is not shown.
  auto token = co_await ensure_access_token(service, account);

  net::HttpClient client;
  net::HttpRequest request;
  request.url =
      net::with_query(service.url("/app-config/bootstrap"), {{"version", kVersion},
                                                             {"platform", kClientPlatform},
                                                             {"arch", kClientArch},
                                                             {"channel", kReleaseChannel}});
  if (token) request.bearer_token = std::move(*token);
  auto reply = co_await net::send_request(service.runtime, client, request);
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
