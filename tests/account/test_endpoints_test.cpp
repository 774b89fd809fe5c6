// What a test build's program takes from the environment in place of its built-in web service
// and sign-in port: only values the build itself would accept.
#include "account/test_endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "account/browser_login.h"
#include "account/web_service.h"
#include "lib/runtime/runtime.h"
#include "support/environment.h"

namespace tavix::account {
namespace {

using tavix::testing::ScopedVariable;

TEST(TestEndpoints, TheServiceBaseUrlIsReplacedOnlyByOneTheBuildWouldAccept) {
  const std::string built_in(built_in_api_base_url());
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, built_in},
      {"http://127.0.0.1:4321/api", "http://127.0.0.1:4321/api"},
      {"https://tavix.example/api", "https://tavix.example/api"},
      {"http://tavix.example/api", built_in},  // plain http off this machine
      {"http://127.0.0.1:4321/api/", built_in},
      {"http://127.0.0.1:4321", built_in},
      {"", built_in},
  };
  Runtime runtime;
  for (const auto& [value, expected] : cases) {
    ScopedVariable variable("TAVIX_TEST_API_BASE_URL", value);
    EXPECT_EQ(built_in_web_service(runtime).base_url, expected) << value.value_or("(unset)");
  }
}

TEST(TestEndpoints, TheSignInPortIsReplacedOnlyByAPort) {
  const std::pair<std::optional<std::string>, std::uint16_t> cases[] = {
      {std::nullopt, 14742}, {"4321", 4321}, {"65535", 65535}, {"0", 14742}, {"65536", 14742},
      {"-1", 14742},         {"43a", 14742}, {" 4321", 14742}, {"", 14742},
  };
  for (const auto& [value, expected] : cases) {
    ScopedVariable variable("TAVIX_TEST_SIGN_IN_PORT", value);
    EXPECT_EQ(SignInOptions{}.port, expected) << value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tavix::account
