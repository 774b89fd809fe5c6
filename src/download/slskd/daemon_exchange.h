#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "download/slskd/slskd_state.h"
#include "net/http_client.h"

namespace tavix::slskd {

// A request to the daemon of `connection`: `path` below its base URL with its API key, a JSON
// body when given (sent with "Content-Type: application/json"), bounded by `timeout`. Callers
// name it before they await `connection.send` with it.
net::HttpRequest daemon_request(const SlskdConnection& connection, net::HttpMethod method,
                                std::string_view path, std::optional<std::string> json_body,
                                std::chrono::milliseconds timeout);

// The body of the reply to `request` as JSON. Errors: "A resposta do slskd é grande demais
// (mais de {} MiB)." with the request's body limit, "Resposta inesperada do slskd: {}" with the
// client's text.
Result<nlohmann::json> daemon_json(const net::HttpRequest& request, const net::HttpReply& reply);

}  // namespace tavix::slskd
