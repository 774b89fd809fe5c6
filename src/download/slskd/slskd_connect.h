#pragma once

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "download/slskd/connect_progress.h"
#include "download/slskd/slskd_install.h"
#include "download/slskd/slskd_readiness.h"
#include "download/slskd/slskd_settings.h"
#include "download/slskd/slskd_state.h"

namespace tavix {
class App;
class Runtime;
}  // namespace tavix

namespace tavix::slskd {

// Where a connect installs from and how long it waits for the login.
struct ConnectOptions {
  ReleaseSource release = built_in_release_source();
  LoginWait login;
};

// "Porta do Soulseek inválida."
inline constexpr std::string_view kInvalidPortText = "Porta do Soulseek inválida.";

// Brings the daemon to a login. A local host ("127.0.0.1", "localhost"): stops the old daemon
// and one that an earlier run recorded and left running, installs when missing, creates its
// folders, checks the port, starts it and stores it. Any other host: stores a runtime without
// process and an empty key. Then waits for the login; a failed wait leaves the runtime stored.
// Every argument must live until the outcome is there.
asio::awaitable<Status> connect_slskd(Runtime& runtime, const SlskdSettings& settings,
                                      SlskdState& state, const ConnectProgress& progress,
                                      const ConnectOptions& options);

// Connects silently unless a daemon is stored already and, when it was started here, still
// runs (whether it is logged in is not examined).
asio::awaitable<Status> ensure_slskd_started(App& app, SlskdState& state);
asio::awaitable<Status> ensure_slskd_started(App& app, SlskdState& state,
                                             const ConnectOptions& options);

}  // namespace tavix::slskd
