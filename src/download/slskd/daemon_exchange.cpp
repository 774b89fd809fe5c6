/*
 * Builds requests to the daemon and turns its replies into JSON or a readable error.
 */
#include "download/slskd/daemon_exchange.h"

namespace tavix::slskd {

net::HttpRequest daemon_request(const SlskdConnection& connection, net::HttpMethod method,
                                std::string_view path, std::optional<std::string> json_body,
                                std::chrono::milliseconds timeout) {
  net::HttpRequest request = connection.request(method, path, timeout);
  request.json_body = std::move(json_body);
  return request;
}

Result<nlohmann::json> daemon_json(const net::HttpRequest& request, const net::HttpReply& reply) {
  // Tested first, so a body over the limit is reported by its size whatever else went wrong. The
  // division rounds down: a limit of 1572864 bytes reads as 1 MiB.
  if (reply.body_over_limit) {
    constexpr std::size_t kMebibyte = 1024 * 1024;
    return make_error("A resposta do slskd é grande demais (mais de " +
                      std::to_string(request.body_limit.value_or(0) / kMebibyte) + " MiB).");
  }
  const std::string prefix = "Resposta inesperada do slskd: ";
  if (reply.body_failure) return make_error(prefix + *reply.body_failure);
  // With exceptions off, malformed text gives a discarded value instead of a throw.
  nlohmann::json value = nlohmann::json::parse(reply.body, nullptr, false);
  if (value.is_discarded()) return make_error(prefix + std::string(net::kDecodeError));
  return value;
}

}  // namespace tavix::slskd
