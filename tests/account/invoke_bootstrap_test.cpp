// `tavix-invoke bootstrap_app` end to end: the real dispatcher against tools/dev-service, which
// the program built for the tests reaches through TAVIX_TEST_API_BASE_URL.
#include <gtest/gtest.h>

#include "lib/secrets.h"
#include "platform/path_text.h"
#include "support/dev_service.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tavix {
namespace {

// Runs the built command-line program as a child process and checks what it prints, its exit code
// and which requests reached the development service. A test gets its own data directory and
// service, while the refresh token lives in the keyring that the test process and the child share;
// that is how a test signs the child in. SetUp therefore has to clear the token before a test can
// count as signed out. Every run is a new process, so a second bootstrap sees only what was
// stored, not what the first held in memory.
class InvokeBootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    ASSERT_TRUE(service_.started()) << service_.failure();
    // A token left behind by an interrupted run would make the first bootstrap signed in, so a
    // failed deletion stops the test here.
    ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
  }
  void TearDown() override { (void)delete_secret(kRefreshTokenEntry); }

  testing::ProgramOutput invoke(std::vector<std::string> args,
                                const char* program = TAVIX_INVOKE_FOR_TESTS_PATH) {
    return testing::run_program(
        program, std::move(args),
        {{testing::kDataHomeVariable, platform::path_to_utf8(data_home_.path())},
         {"TAVIX_TEST_API_BASE_URL", service_.base_url()}});
  }
  nlohmann::ordered_json bootstrap() {
    auto run = invoke({"bootstrap_app"});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    // With exceptions off, text that is not JSON gives a discarded value, for which `contains` is
    // false, so the test fails with the output shown.
    auto line = nlohmann::ordered_json::parse(run.out, nullptr, false);
    EXPECT_TRUE(line.contains("ok")) << run.out;
    // Indexing a discarded value would throw, so a null object is returned in its place.
    return line.is_discarded() ? nlohmann::ordered_json() : line["ok"];
  }

  testing::TempDir data_home_;
  testing::DevService service_;
};

// An ordered_json object keeps its members in the order of the text, so comparing these lists
// checks order as well as names.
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
  // A null version_check would give an empty key list, so this also needs the service to answer
  // with a version record.
  EXPECT_EQ(
      keys_of(signed_out["version_check"]),
      (std::vector<std::string>{"update_available", "mandatory", "current_version",
                                "latest_version", "minimum_version", "download_url", "file_name",
                                "file_size", "checksum", "release_notes", "published_at"}));

  ASSERT_TRUE(
      save_secret(kRefreshTokenEntry, service_.new_session()["refreshToken"].get<std::string>())
          .ok());
  const auto signed_in = bootstrap();
  ASSERT_TRUE(signed_in["user"].is_object());
  EXPECT_EQ(signed_in["user"].size(), 19u);
  EXPECT_EQ(signed_in["user"]["display_name"], "DJ Teste");
  EXPECT_EQ(signed_in["terms_acceptance_required"], true);
}

// The program a DJ runs never lets the environment send it to another service.
TEST_F(InvokeBootstrapTest, TheReleaseProgramIgnoresTheTestVariables) {
  (void)invoke({"bootstrap_app"}, TAVIX_INVOKE_PATH);
  // The child got the service's address in its environment just as the test build does, so an
  // empty request log shows that it was ignored.
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(InvokeBootstrapTest, AMalformedProfileRequestIsRefusedBeforeAnythingIsSent) {
  // With a usable token stored, an empty request log can't be explained by a missing session: the
  // arguments must have been refused before the token was used.
  ASSERT_TRUE(
      save_secret(kRefreshTokenEntry, service_.new_session()["refreshToken"].get<std::string>())
          .ok());
  auto run = invoke({"update_profile", R"({"request":null})"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "{\"error\":\"invalid args `request` for command `update_profile`: invalid type: null, "
            "expected struct UpdateProfileRequest\"}\n");
  EXPECT_TRUE(service_.requests().empty()) << "not even a refresh";
}

}  // namespace
}  // namespace tavix
