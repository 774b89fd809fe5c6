#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "lib/runtime/async_mutex.h"

namespace tavix::account {

// The access token cached in memory, never on disk.
struct CachedAccessToken {
  std::string access_token;
  std::chrono::steady_clock::time_point expires_at;
};

// The shared account state: the cached token, reached only under its lock, which is never held
// across a network request or a credential-store access.
struct AccountState {
  AsyncGuarded<std::optional<CachedAccessToken>> token;
};

// A new state with no cached token.
std::shared_ptr<AccountState> new_account_state();

}  // namespace tavix::account
