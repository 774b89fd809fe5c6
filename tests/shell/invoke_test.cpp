// The command-line runner end to end: the real dispatcher, settings file and credential store.
#include <gtest/gtest.h>

#include "lib/app_config.h"
#include "lib/secrets.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tavix {
namespace {

using testing::ProgramOutput;
using testing::TempDir;

class InvokeTest : public ::testing::Test {
 protected:
  ProgramOutput invoke(std::vector<std::string> args,
                       std::map<std::string, std::optional<std::string>> env = {}) {
    // Each test gets a data home of its own, so no settings carry over. emplace leaves an entry
    // already in env alone, so a test could name another folder.
    env.emplace(testing::kDataHomeVariable, platform::path_to_utf8(data_home_.path()));
    return testing::run_program(TAVIX_INVOKE_PATH, args, env);
  }
  std::filesystem::path config_path() const {
    return data_home_.path() / "com.quorrel.tavix" / "config.json";
  }

  TempDir data_home_;
};

TEST_F(InvokeTest, GetConfigWithAnEmptyDataHomePrintsTheDefaults) {
  auto run = invoke({"get_config"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The whole line is compared, so the order of the keys and the nulls for unset values are part
  // of what is checked.
  EXPECT_EQ(run.out,
            R"({"ok":{"music_library_path":null,"serato_library_path":null,)"
            R"("sort_alphabetically":true,"download_destination_path":null,)"
            R"("soulseek_username":null,"slskd_port":5030,"slskd_host":"127.0.0.1",)"
            R"("soulseek_share_enabled":false,"soulseek_share_path":null,"installation_id":null,)"
            R"("onboarding_completed":false}})"
            "\n");
  // Reading the defaults must not create the settings folder.
  EXPECT_FALSE(std::filesystem::exists(data_home_.path() / "com.quorrel.tavix"));
}

TEST_F(InvokeTest, UnknownNameIsNotFound) {
  auto run = invoke({"Get_config"});
  EXPECT_EQ(run.exit_code, 1);
  // A command's error is printed on standard output as JSON, with exit code 1.
  EXPECT_EQ(run.out, "{\"error\":\"Command Get_config not found\"}\n");
}

TEST_F(InvokeTest, SaveConfigWritesTheWholeRecordInItsFileForm) {
  auto run = invoke({"save_config", R"({"config":{}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "{\"ok\":null}\n");
  // An empty config object is accepted, and every key it leaves out is written with its default.
  EXPECT_EQ(testing::read_file(config_path()), app_config_to_file_text(AppConfig{}));
}

TEST_F(InvokeTest, SaveConfigOverwritesKeysThePageLeftOut) {
  ASSERT_EQ(invoke({"save_config", R"({"config":{"installation_id":"abc"}})"}).exit_code, 0);
  ASSERT_EQ(invoke({"save_config", R"({"config":{"onboarding_completed":true}})"}).exit_code, 0);
  auto config = parse_app_config(testing::read_file(config_path()));
  ASSERT_TRUE(config.ok());
  // The second save did not name installation_id, so the id is gone: a save replaces the record
  // and does not merge with the file.
  EXPECT_FALSE(config->installation_id.has_value());
  EXPECT_TRUE(config->onboarding_completed);
}

TEST_F(InvokeTest, DamagedConfigGivesTheReadersTextAndSaveRepairsIt) {
  testing::write_file(config_path(), "{\n  \"slskd_port\": 5030,\n  \"slskd_host\": null\n}");
  auto run = invoke({"get_config"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "{\"error\":\"invalid type: null, expected a string at line 3 column 20\"}\n");
  // Saving works while the file on disk cannot be parsed, so a damaged file does not block its own
  // replacement.
  EXPECT_EQ(invoke({"save_config", R"({"config":{}})"}).exit_code, 0);
  EXPECT_EQ(invoke({"get_config"}).exit_code, 0);
}

TEST_F(InvokeTest, AKeyGivenTwiceIsRefusedWithTheReadersTextAndWritesNothing) {
  // Many JSON readers keep the last of two equal keys, which would quietly save 7000 here; the
  // command must be refused before anything is written.
  auto run = invoke({"save_config", R"({"config":{"slskd_port":6000,"slskd_port":7000}})"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "{\"error\":\"invalid args `config` for command `save_config`: duplicate field "
            "`slskd_port`\"}\n");
  EXPECT_FALSE(std::filesystem::exists(config_path()));
}

TEST_F(InvokeTest, MalformedArgumentJsonIsAUsageError) {
  auto run = invoke({"get_config", "{"});
  // Code 2 sets a wrong call apart from a failed command, which gives 1, and standard output stays
  // empty because no command replied.
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
}

// As the page sends them: UTF-8 in the JSON itself, not escaped, beside quotes and blanks
// that the command line must keep too.
TEST_F(InvokeTest, UtfEightArgumentsArriveWhole) {
  // The two members hold the same path, raw and as JSON. They differ beyond the outer quotes only
  // in the third row, where the backslash is doubled and the inner quotes are escaped.
  struct Case {
    std::string folder;
    std::string json;  // the folder as a JSON string
  };
  for (const Case& c : std::vector<Case>{{"C:/Músicas/Forró", R"("C:/Músicas/Forró")"},
                                         {"/home/dj/Łódź 音楽 🎧", R"("/home/dj/Łódź 音楽 🎧")"},
                                         {R"(D:\Ação "ao vivo")", R"("D:\\Ação \"ao vivo\"")"}}) {
    SCOPED_TRACE(c.folder);
    auto saved = invoke({"save_config", R"({"config":{"music_library_path":)" + c.json + "}}"});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    auto config = parse_app_config(testing::read_file(config_path()));
    ASSERT_TRUE(config.ok()) << config.error();
    // Compares the path after parsing, so it shows that the text arrived whole however the file
    // escapes it.
    EXPECT_EQ(config->music_library_path, c.folder);
    auto read = invoke({"get_config"});
    EXPECT_NE(read.out.find(R"({"ok":{"music_library_path":)" + c.json + ","), std::string::npos)
        << read.out;
  }
}

TEST_F(InvokeTest, CredentialsStatusWithoutAReachableStoreGivesThePrefixAndTheStoresText) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows' Credential Manager needs no session bus, so it is never out of reach";
#endif
  // Only this run of the program gets the dead bus address, so the store is out of reach even on a
  // machine with a working session.
  auto run = invoke({"get_credentials_status"},
                    {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "{\"error\":\"Falha ao ler segredo do armazenamento seguro: Couldn't access platform "
            "secure storage: Could not connect: No such file or directory\"}\n");
}

TEST_F(InvokeTest, CredentialsStatusSeesTheRealStore) {
  if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  ASSERT_TRUE(save_secret(kRefreshTokenEntry, "refresh").ok());
  auto run = invoke({"get_credentials_status"});
  // Deleted before the results are checked, so the entry does not stay in the keyring if the first
  // check of the output fails.
  ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The false holds only while the keyring has no Soulseek password, so tests that save one must
  // remove it.
  EXPECT_EQ(run.out, "{\"ok\":{\"tavix_logged_in\":true,\"soulseek_password_set\":false}}\n");
  // Searches for the saved value with its closing quote, the way it would end as a JSON string.
  EXPECT_EQ(run.out.find("refresh\""), std::string::npos) << "the value is never printed";
}

}  // namespace
}  // namespace tavix
