#pragma once

#include <asio/awaitable.hpp>
#include <chrono>

#include "base/result.h"
#include "download/slskd/connect_request.h"
#include "download/slskd/slskd_connect.h"

namespace tavix {
class App;
class Runtime;
}  // namespace tavix

namespace tavix::slskd {

// Stores the request's user, host, port and sharing keys in the settings and a non-blank
// password in the credential store, then connects with progress events. A port of 0 is
// refused before anything is stored. `request` and `options` must live until the outcome.
asio::awaitable<Status> connect_soulseek(App& app, SlskdState& state,
                                         const ConnectSoulseekRequest& request,
                                         const ConnectOptions& options);

// Asks the daemon in use, once, whether it is logged in to the network.
asio::awaitable<Status> test_soulseek_connection(
    Runtime& runtime, SlskdState& state,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10'000));

// Stops the daemon in use and deletes the stored Soulseek password.
asio::awaitable<Status> disconnect_soulseek(Runtime& runtime, SlskdState& state);

}  // namespace tavix::slskd
