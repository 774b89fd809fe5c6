/*
 * Checks how the daemon's settings are put together from the config file, the secret store and the
 * app folder, and that missing credentials stop the load before it creates anything. Tests save
 * their input with write_config and save_secret, then read it back through load_slskd_settings.
 * The secret entries outlive a single test, so the fixture deletes them before and after. Two
 * smaller tests cover the program's path and the check for a local host.
 */
#include "download/slskd/slskd_settings.h"

#include <gtest/gtest.h>

#include <regex>

#include "lib/secrets.h"
#include "lib/settings.h"
#include "platform/program_folder.h"
#include "support/temp_dir.h"

namespace tavix::slskd {
namespace {

class SlskdSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable only has to exist; its value is not looked at.
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    clear();
  }
  void TearDown() override { clear(); }
  // Runs before anything is saved, so deleting an entry that does not exist must also succeed.
  static void clear() {
    ASSERT_TRUE(delete_secret(kSoulseekPasswordEntry).ok());
    ASSERT_TRUE(delete_secret(kSlskdApiKeyEntry).ok());
  }
  // The other values are fixed and distinctive, so a loaded one can be traced to the config. The
  // spaces in the share path show that it is not trimmed.
  void set_user(std::optional<std::string> user) {
    AppConfig config;
    config.soulseek_username = std::move(user);
    config.slskd_host = "10.0.0.5";
    config.slskd_port = 6000;
    config.soulseek_share_enabled = true;
    config.soulseek_share_path = " /musica ";
    ASSERT_TRUE(write_config(home_.app_dir(), config).ok());
  }
  Result<SlskdSettings> load() { return load_slskd_settings(settings_); }

  testing::ScopedDataHome home_;
  Settings settings_;
};

TEST_F(SlskdSettingsTest, MissingUserOrPasswordCreatesNothing) {
  // No config has been written yet; that reads as a missing user and must not create the app
  // folder.
  EXPECT_EQ(load().error(), "Configure o usuário do Soulseek antes de continuar.");
  EXPECT_FALSE(std::filesystem::exists(home_.app_dir()));
  // A tab and a no-break space count as blank too.
  for (const char* blank : {"", "   ", "\t\u00a0"}) {
    set_user(blank);
    EXPECT_EQ(load().error(), "Configure o usuário do Soulseek antes de continuar.") << blank;
  }
  set_user(" dj ");
  EXPECT_EQ(load().error(), "Configure a senha do Soulseek antes de continuar.");
  EXPECT_FALSE(read_secret(kSlskdApiKeyEntry)->has_value()) << "no key made for a failed call";
}

TEST_F(SlskdSettingsTest, EverythingFromTheSettingsAndAKeyMadeOnce) {
  set_user(" dj ");
  // An empty saved password differs from none: the load succeeds and returns it.
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "").ok());
  auto first = load();
  ASSERT_TRUE(first.ok()) << first.error();
  // Spaces matter only to the blank check; the name itself is kept as typed.
  EXPECT_EQ(first->soulseek_username, " dj ");
  EXPECT_EQ(first->soulseek_password, "");
  EXPECT_EQ(first->host, "10.0.0.5");
  EXPECT_EQ(first->port, 6000);
  EXPECT_TRUE(first->share_enabled);
  EXPECT_EQ(first->share_path, " /musica ");
  EXPECT_EQ(first->app_dir, home_.app_dir() / "slskd" / "data");
  EXPECT_EQ(first->downloads_dir, home_.app_dir() / "slskd" / "downloads");
  EXPECT_EQ(first->incomplete_dir, home_.app_dir() / "slskd" / "incomplete");
  // The form of a random UUID: the third group starts with 4, the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      first->api_key,
      std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first->api_key;
  EXPECT_EQ(**read_secret(kSlskdApiKeyEntry), first->api_key);
  // A second load must reuse the stored key, not make another.
  EXPECT_EQ(load()->api_key, first->api_key);
}

TEST(SlskdBinaryPathTest, InTheBinFolderBesideTheSettings) {
  testing::ScopedDataHome home;
  EXPECT_EQ(*slskd_binary_path(), home.app_dir() / "bin" / platform::program_file_name("slskd"));
}

// The comparison ignores neither case nor spaces, and other loopback addresses such as ::1 are not
// local.
TEST(SlskdHostTest, OnlyTheTwoExactTextsAreLocal) {
  for (const char* host : {"127.0.0.1", "localhost"}) EXPECT_TRUE(is_local_host(host)) << host;
  for (const char* host : {"LOCALHOST", "::1", " 127.0.0.1", "", "127.0.0.2"}) {
    EXPECT_FALSE(is_local_host(host)) << host;
  }
}

}  // namespace
}  // namespace tavix::slskd
