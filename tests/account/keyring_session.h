#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "account/account_state.h"
#include "account/web_service.h"
#include "lib/runtime/runtime.h"
#include "lib/secrets.h"
#include "support/dev_service.h"

namespace tavix::testing {

// A test against the development service and the session's test keyring, starting and ending
// with no stored refresh token. Skipped outside the throwaway keyring of the test command.
class KeyringSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    ASSERT_TRUE(service_.started()) << service_.failure();
    ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
  }
  void TearDown() override { (void)delete_secret(kRefreshTokenEntry); }

  // Lives as long as the test: running tasks keep a reference to it.
  const account::WebService& web() const { return web_; }

  // Starts `task` on the runtime; the future holds its outcome.
  template <class T>
  std::future<T> start(asio::awaitable<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    auto outcome = promise->get_future();
    runtime_.spawn_detached([](asio::awaitable<T> work,
                               std::shared_ptr<std::promise<T>> done) -> asio::awaitable<void> {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(work);
        done->set_value();
      } else {
        done->set_value(co_await std::move(work));
      }
    }(std::move(task), std::move(promise)));
    return outcome;
  }
  template <class T>
  T run(asio::awaitable<T> task) {
    return start(std::move(task)).get();
  }

  // Stores the refresh token of a new session, as a sign-in would have.
  std::string sign_in_without_browser() {
    const std::string refresh = service_.new_session()["refreshToken"];
    EXPECT_TRUE(save_secret(kRefreshTokenEntry, refresh).ok());
    return refresh;
  }
  std::optional<std::string> stored_refresh_token() {
    auto stored = read_secret(kRefreshTokenEntry);
    EXPECT_TRUE(stored.ok());
    return stored ? *stored : std::nullopt;
  }

  DevService service_;
  Runtime runtime_;
  const account::WebService web_{runtime_, service_.base_url()};
  std::shared_ptr<account::AccountState> account_ = account::new_account_state();
};

}  // namespace tavix::testing
