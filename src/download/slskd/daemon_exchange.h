#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "account/http_client.h"
#include "download/slskd/slskd_state.h"
#include "lib/result.h"

namespace tavix::slskd {

// A request to the daemon of `connection`: `path` below its base URL with its API key, a JSON
// body when given (sent with "Content-Type: application/json"), bounded by `timeout`. Callers
// name it before they await `connection.send` with it.
account::HttpRequest daemon_request(const SlskdConnection& connection, account::HttpMethod method,
                                    std::string_view path, std::optional<std::string> json_body,
                                    std::chrono::milliseconds timeout);

// The reply's body as JSON. Error: "Resposta inesperada do slskd: {}" with the client's text.
Result<nlohmann::json> daemon_json(const account::HttpReply& reply);

}  // namespace tavix::slskd
