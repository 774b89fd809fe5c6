#include "account/bootstrap.h"

#include "account/api_envelope.h"
#include "account/client_platform.h"
#include "account/http_client.h"
#include "account/http_status.h"
#include "account/session.h"
#include "account/url_rules.h"
#include "lib/app_identity.h"

namespace tavix::account {

asio::awaitable<Result<BootstrapResult>> bootstrap_app(const WebService& service,
                                                       AccountState& account) {
  // Without a session the request goes out unauthorized; the provider's text is not shown.
  auto token = co_await ensure_access_token(service, account);

  HttpClient client;
  HttpRequest request;
  request.url = with_query(service.url("/app-config/bootstrap"), {{"version", kVersion},
                                                                  {"platform", kClientPlatform},
                                                                  {"arch", kClientArch},
                                                                  {"channel", kReleaseChannel}});
  if (token) request.bearer_token = std::move(*token);
  auto reply = co_await send_request(service.runtime, client, request);
  if (!reply) co_return make_error("Falha ao consultar o servidor: " + reply.error());
  if (!is_success_status(reply->status)) {
    co_return make_error("O servidor respondeu com erro (" + status_text(reply->status) + ").");
  }
  if (reply->body_failure)
    co_return make_error("Resposta inesperada do servidor: " + *reply->body_failure);
  auto result = decode_envelope<BootstrapResult>(reply->body, read_bootstrap_result);
  if (!result) co_return make_error("Resposta inesperada do servidor: " + result.error());
  co_return std::move(*result);
}

}  // namespace tavix::account
