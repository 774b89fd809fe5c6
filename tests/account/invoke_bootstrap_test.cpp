// `tavix-invoke bootstrap_app` end to end: the real dispatcher against tools/dev-service at the
// base URL built into the program.
#include <gtest/gtest.h>

#include <regex>

#include "account/web_service.h"
#include "dev_service.h"
#include "lib/secrets.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tavix {
namespace {

// The port of a built-in base URL on loopback, or none when the build points elsewhere.
std::optional<int> built_in_loopback_port() {
  static const std::regex loopback(R"(http://127\.0\.0\.1:(\d+)/api)");
  std::smatch match;
  const std::string url(account::built_in_api_base_url());
  if (!std::regex_match(url, match, loopback)) return std::nullopt;
  return std::stoi(match[1]);
}

class InvokeBootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    const auto port = built_in_loopback_port();
    if (!port) GTEST_SKIP() << "this build talks to " << account::built_in_api_base_url();
    // The program reaches the service only on the port built into it: a service that cannot
    // listen there fails the test, as every other test fails without its service.
    service_.emplace(*port);
    ASSERT_TRUE(service_->started()) << service_->failure();
    ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
  }
  void TearDown() override { (void)delete_secret(kRefreshTokenEntry); }

  nlohmann::ordered_json bootstrap() {
    auto run = testing::run_program(TAVIX_INVOKE_PATH, {"bootstrap_app"},
                                    {{"XDG_DATA_HOME", data_home_.path().string()}});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    auto line = nlohmann::ordered_json::parse(run.out, nullptr, false);
    EXPECT_TRUE(line.contains("ok")) << run.out;
    return line.is_discarded() ? nlohmann::ordered_json() : line["ok"];
  }

  testing::TempDir data_home_;
  std::optional<testing::DevService> service_;
};

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(InvokeBootstrapTest, PrintsTheWholeResultInSnakeCase) {
  const auto signed_out = bootstrap();
  EXPECT_EQ(keys_of(signed_out),
            (std::vector<std::string>{"service", "user", "config", "version_check",
                                      "terms_acceptance_required"}));
  EXPECT_TRUE(signed_out["user"].is_null());
  EXPECT_EQ(keys_of(signed_out["service"]),
            (std::vector<std::string>{"available", "maintenance_message"}));
  EXPECT_EQ(keys_of(signed_out["config"]),
            (std::vector<std::string>{"login_enabled", "downloads_enabled", "soulseek_enabled",
                                      "youtube_enabled", "telemetry_enabled", "terms_version",
                                      "privacy_version", "experimental_features", "support_url",
                                      "terms_url", "privacy_url"}));
  EXPECT_EQ(
      keys_of(signed_out["version_check"]),
      (std::vector<std::string>{"update_available", "mandatory", "current_version",
                                "latest_version", "minimum_version", "download_url", "file_name",
                                "file_size", "checksum", "release_notes", "published_at"}));

  ASSERT_TRUE(
      save_secret(kRefreshTokenEntry, service_->new_session()["refreshToken"].get<std::string>())
          .ok());
  const auto signed_in = bootstrap();
  ASSERT_TRUE(signed_in["user"].is_object());
  EXPECT_EQ(signed_in["user"].size(), 19u);
  EXPECT_EQ(signed_in["user"]["display_name"], "DJ Teste");
  EXPECT_EQ(signed_in["terms_acceptance_required"], true);
}

TEST_F(InvokeBootstrapTest, AMalformedProfileRequestIsRefusedBeforeAnythingIsSent) {
  ASSERT_TRUE(
      save_secret(kRefreshTokenEntry, service_->new_session()["refreshToken"].get<std::string>())
          .ok());
  auto run = testing::run_program(TAVIX_INVOKE_PATH, {"update_profile", R"({"request":null})"},
                                  {{"XDG_DATA_HOME", data_home_.path().string()}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "{\"error\":\"invalid args `request` for command `update_profile`: invalid type: null, "
            "expected struct UpdateProfileRequest\"}\n");
  EXPECT_TRUE(service_->requests().empty()) << "not even a refresh";
}

}  // namespace
}  // namespace tavix
