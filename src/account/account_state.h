#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "lib/runtime/async_mutex.h"

namespace tavix::account {

// Reads the monotonic clock; tests put their own in its place.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// The access token cached in memory, never on disk.
struct CachedAccessToken {
  std::string access_token;
  std::chrono::steady_clock::time_point expires_at;
};

// An access token, or why there is none.
struct AccessTokenOutcome {
  AccessTokenOutcome(std::string value) : token(std::move(value)) {}  // NOLINT(google-explicit-*)
  AccessTokenOutcome(Error error, bool by_store = false)              // NOLINT(google-explicit-*)
      : token(std::move(error)), store_failed(by_store) {}

  Result<std::string> token;
  // The failure is the credential store's: whether a session is stored cannot be told.
  bool store_failed = false;
};

// The one refresh under way. Callers that need a token meanwhile wait for its outcome instead
// of sending the same refresh token again, which the service would refuse once it has rotated.
struct RefreshFlight {
  // Held by the refreshing task until `outcome` is set.
  AsyncMutex running;
  std::optional<AccessTokenOutcome> outcome;
};

// What the state's lock guards.
struct Session {
  std::optional<CachedAccessToken> token;
  std::shared_ptr<RefreshFlight> refresh;  // the refresh under way, if any
  // Logouts begun so far: a refresh that started before the latest one stores nothing.
  std::uint64_t logouts = 0;
};

// The shared account state: the cached token, reached only under its lock, which is never held
// across a network request or a credential-store access.
struct AccountState {
  explicit AccountState(MonotonicClock clock = std::chrono::steady_clock::now)
      : now(std::move(clock)) {}

  AsyncGuarded<Session> session;
  // Orders the writes of the stored refresh token, so that a logout's deletion and a refresh's
  // save never interleave; held across the credential-store calls, never by a reader.
  AsyncMutex token_writes;
  const MonotonicClock now;
};

// A new state with no cached token.
std::shared_ptr<AccountState> new_account_state();
std::shared_ptr<AccountState> new_account_state(MonotonicClock clock);

}  // namespace tavix::account
