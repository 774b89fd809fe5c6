#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "account/account_state.h"
#include "account/account_user.h"
#include "account/installation.h"
#include "account/sign_in_listener.h"
#include "account/test_endpoints.h"
#include "account/web_service.h"
#include "base/result.h"

namespace tavix {
class Settings;
}

namespace tavix::account {

// Opens a URL in the user's browser; the error is the opener's text.
using UrlOpener = std::function<Status(std::string_view url)>;

// How a sign-in reaches the user; the defaults are the program's.
struct SignInOptions {
  std::uint16_t port = test_sign_in_port().value_or(kSignInPort);
  // Counted from the opening of the browser.
  std::chrono::milliseconds wait_limit = std::chrono::seconds(180);
  UrlOpener open_url;  // empty: the platform's default handler
};

// Signs in through the service's Spotify page in the browser with PKCE, waits for the
// redirect on the local listener, finishes the sign-in and stores its tokens. Returns the
// signed-in user, or the failing step's text.
asio::awaitable<Result<AccountUser>> browser_login(const WebService& service, AccountState& account,
                                                   const LoginClientInfo& client,
                                                   const SignInOptions& options = {});

// The whole command: the installation's client information (created on the first sign-in),
// then the browser sign-in.
asio::awaitable<Result<AccountUser>> account_login(const WebService& service, Settings& settings,
                                                   AccountState& account,
                                                   const SignInOptions& options = {});

}  // namespace tavix::account
