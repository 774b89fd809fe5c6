/*
 * Sends a request with a bearer token and, on a 401 alone, renews the token and sends the same
 * request a second time.
 */
#include "account/authorized_request.h"

#include "account/session.h"

namespace tavix::account {

namespace {

constexpr long kUnauthorized = 401;

}  // namespace

asio::awaitable<Result<Result<net::HttpReply>>> send_authorized(const WebService& service,
                                                                AccountState& account,
                                                                net::HttpClient& client,
                                                                net::HttpRequest request,
                                                                std::string token) {
  request.bearer_token = token;
  // Passed without a move, because the same request is needed again after a renewal.
  auto reply = co_await net::send_request(service.runtime, client, request);
  // A failed send and every other status go back unchanged. The second reply is not checked at
  // all, so a repeated 401 reaches the caller instead of starting a loop.
  if (!reply || reply->status != kUnauthorized) co_return std::move(reply);
  auto renewed = co_await renew_access_token(service, account, token);
  if (!renewed) co_return std::move(renewed).take_error();
  request.bearer_token = std::move(*renewed);
  co_return co_await net::send_request(service.runtime, client, request);
}

}  // namespace tavix::account
