#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "account/account_state.h"
#include "account/web_service.h"
#include "base/result.h"
#include "net/http_client.h"

namespace tavix::account {

// Sends `request` with "Authorization: Bearer {token}". A 401 says the service no longer takes
// a token the program still trusts (another start of the app may have rotated the session):
// the cached token is dropped, the session refreshed once and the request sent once more. The
// outer error is the token provider's text when that refresh gave no token (nothing more was
// sent); the inner result is the client's outcome of the last send.
asio::awaitable<Result<Result<net::HttpReply>>> send_authorized(const WebService& service,
                                                                AccountState& account,
                                                                net::HttpClient& client,
                                                                net::HttpRequest request,
                                                                std::string token);

}  // namespace tavix::account
