#include "download/slskd/slskd_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "platform/path_text.h"
#include "slskd_standins.h"
#include "support/environment.h"
#include "support/error_texts.h"

namespace tavix::slskd {
namespace {

using testing::eventually;

// The blanks around the user name must survive, and the password starts with a dash and holds a
// quote, which would go wrong if it were parsed as an option or passed through a shell. The three
// folders are created as well, so a start cannot fail for lack of them.
SlskdSettings settings_in(const std::filesystem::path& root, std::uint16_t port) {
  SlskdSettings settings;
  settings.host = "127.0.0.1";
  settings.soulseek_username = " dj user ";
  settings.soulseek_password = "-senha\"com aspas";
  settings.api_key = "5f0e1d2c-3b4a-4958-8776-a5b4c3d2e1f0";
  settings.app_dir = root / "slskd" / "data";
  settings.downloads_dir = root / "slskd" / "downloads";
  settings.incomplete_dir = root / "slskd" / "incomplete";
  settings.port = port;
  for (const auto& dir : {settings.app_dir, settings.downloads_dir, settings.incomplete_dir}) {
    std::filesystem::create_directories(dir);
  }
  return settings;
}

// The arguments are compared as a whole and in order: the fixed part does not depend on sharing,
// and the choice about sharing follows at the end.
TEST(SlskdArgumentsTest, FixedOptionsThenTheSharingChoice) {
  testing::TempDir root;
  SlskdSettings settings = settings_in(root.path(), 5030);
  const std::vector<std::string> fixed = {
      "--headless",         "--no-https",
      "--no-version-check", "--volatile",
      "--http-ip-address",  "127.0.0.1",
      "--http-port",        "5030",
      "--app-dir",          platform::path_to_utf8(settings.app_dir),
      "--downloads",        platform::path_to_utf8(settings.downloads_dir),
      "--incomplete",       platform::path_to_utf8(settings.incomplete_dir),
      "--content-path",     ".",
  };
  struct Case {
    bool enabled;
    std::optional<std::string> path;
    std::vector<std::string> tail;
  };
  // Sharing needs both the switch and a path that is more than blanks. In the other cases the
  // daemon gets "--no-share-scan" and no folder.
  const Case cases[] = {
      {false, "/music", {"--no-share-scan"}},
      {true, std::nullopt, {"--no-share-scan"}},
      {true, " \t ", {"--no-share-scan"}},
      {true, "/music", {"--shared", "/music"}},
      // The daemon refuses a folder with surrounding blanks, so it gets the trimmed one.
      {true, "  /my music ", {"--shared", "/my music"}},
  };
  for (const auto& c : cases) {
    settings.share_enabled = c.enabled;
    settings.share_path = c.path;
    auto expected = fixed;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(slskd_arguments(settings), expected) << c.path.value_or("(none)");
  }
}

TEST(SlskdArgumentsTest, LocalhostListensOnTheLoopbackAddress) {
  testing::TempDir root;
  SlskdSettings settings = settings_in(root.path(), 5031);
  settings.host = "localhost";
  // Index 5 is the value that follows "--http-ip-address" in the fixed list above, so moving an
  // option there means changing this number too.
  EXPECT_EQ(slskd_arguments(settings)[5], "127.0.0.1");
}

// On Linux other processes can usually read a command line, so credentials must not stand there.
// The test looks for the fragments "senha" and "dj user" rather than the full values, so a trimmed
// or quoted form would be found too.
TEST(SlskdArgumentsTest, NoSecretOnTheCommandLine) {
  testing::TempDir root;
  const SlskdSettings settings = settings_in(root.path(), 5030);
  for (const auto& argument : slskd_arguments(settings)) {
    EXPECT_EQ(argument.find(settings.api_key), std::string::npos);
    EXPECT_EQ(argument.find("senha"), std::string::npos);
    EXPECT_EQ(argument.find("dj user"), std::string::npos);
  }
}

TEST(SlskdSharedFolderTest, RefusesWhatTheDaemonWouldRefuse) {
  testing::TempDir root;
  SlskdSettings settings = settings_in(root.path(), 5030);
  settings.share_enabled = true;
  settings.share_path = "musicas";
  EXPECT_EQ(check_shared_folder(settings).error(),
            "A pasta compartilhada \"musicas\" precisa ser um caminho absoluto. Escolha a pasta "
            "novamente.");
  settings.share_path = platform::path_to_utf8(root.path() / "nao-existe");
  EXPECT_EQ(check_shared_folder(settings).error(),
            "A pasta compartilhada \"" + *settings.share_path +
                "\" não existe ou não é uma pasta. Escolha a pasta novamente.");
  // The daemon refuses "." and ".." segments even where the folder exists.
  for (const std::string& dotted :
       {platform::path_to_utf8(root.path()) + "/../" +
            platform::path_to_utf8(root.path().filename()),
        platform::path_to_utf8(root.path()) + "/.", platform::path_to_utf8(root.path()) + "/./"}) {
    settings.share_path = dotted;
    EXPECT_EQ(check_shared_folder(settings).error(),
              "A pasta compartilhada \"" + dotted +
                  "\" não pode ter \".\" ou \"..\" no caminho. Escolha a pasta novamente.");
  }
  // Blanks around the path and a slash at its end are accepted: neither adds a "." or ".."
  // segment.
  settings.share_path = " " + platform::path_to_utf8(root.path()) + "/ ";
  EXPECT_TRUE(check_shared_folder(settings).ok());
  settings.share_enabled = false;
  settings.share_path = "relativa";
  EXPECT_TRUE(check_shared_folder(settings).ok()) << "sharing off: the folder is not used";
}

// The test plants two daemon variables in its own environment, one that the settings also supply
// and one that they do not. The first must be replaced and the second must vanish, or a value from
// the user's shell could override the chosen settings.
TEST(SlskdEnvironmentTest, InheritedDaemonVariablesAreDroppedAndSecretsAdded) {
  tavix::testing::set_env("SLSKD_SLSK_PASSWORD", "inherited");
  tavix::testing::set_env("SLSKD_HTTP_PORT", "1");
  testing::TempDir root;
  const SlskdSettings settings = settings_in(root.path(), 5030);
  auto environment = slskd_environment(settings);
  // Cleared before the first assertion that can leave the test, so the variables do not reach
  // later tests.
  tavix::testing::unset_env("SLSKD_SLSK_PASSWORD");
  tavix::testing::unset_env("SLSKD_HTTP_PORT");
  ASSERT_TRUE(environment.ok());
  std::map<std::string, std::string> daemon_variables;
  for (const auto& entry : *environment) {
    if (entry.starts_with("SLSKD_")) {
      // Split at the first equals sign, since a value may contain more of them.
      const auto equals = entry.find('=');
      daemon_variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  }
  // Counted before the lookups below, because operator[] adds an empty entry for a name it does
  // not find. Five matches the five names checked next, so the inherited port is not among them.
  EXPECT_EQ(daemon_variables.size(), 5u);
  EXPECT_EQ(daemon_variables["SLSKD_API_KEY"], settings.api_key);
  EXPECT_EQ(daemon_variables["SLSKD_SLSK_USERNAME"], " dj user ");
  EXPECT_EQ(daemon_variables["SLSKD_SLSK_PASSWORD"], "-senha\"com aspas");
  EXPECT_EQ(daemon_variables["SLSKD_USERNAME"].size(), 36u);
  EXPECT_NE(daemon_variables["SLSKD_PASSWORD"], "slskd");

  auto again = slskd_environment(settings);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, *environment) << "the web login is new for every start";
}

TEST(StartSlskdTest, MissingExecutableGivesTheSystemText) {
  testing::TempDir root;
  // The daemon runs with its program's folder as working directory. Creating that folder leaves
  // the missing program as the one thing that can fail.
  std::filesystem::create_directories(root.path() / "bin");
  auto process = start_slskd_process(root.path() / "bin" / "slskd", settings_in(root.path(), 1));
  ASSERT_FALSE(process.ok());
  EXPECT_EQ(process.error(), "Falha ao iniciar o slskd: " + testing::missing_file_text());
}

TEST(StartSlskdTest, ValueWithNulIsRefusedRatherThanCut) {
  testing::TempDir root;
  SlskdSettings settings = settings_in(root.path(), 1);
  // The length is given so that the string keeps its NUL. Environment entries end at a NUL, so the
  // daemon would otherwise receive "abc" as the password.
  settings.soulseek_password = std::string("abc\0def", 7);
  auto process = start_slskd_process("/bin/true", settings);
  ASSERT_FALSE(process.ok());
  EXPECT_EQ(process.error(),
            "Falha ao iniciar o slskd: um valor de configuração contém o caractere NUL");
}

class StandinDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
  }
  std::filesystem::path executable() {
    const auto path = root_.path() / "bin" / "slskd";
    if (!std::filesystem::exists(path)) testing::install_standin_daemon(path);
    return path;
  }
  testing::TempDir root_;
  testing::StandinDaemonDir daemon_dir_;
};

// Compares what the started process really received with what the builders returned, so a loss or
// change between building and launching would show.
TEST_F(StandinDaemonTest, SecretsReachTheDaemonThroughItsEnvironmentOnly) {
  const SlskdSettings settings = settings_in(root_.path(), testing::free_port());
  auto process = start_slskd_process(executable(), settings);
  ASSERT_TRUE(process.ok()) << process.error();
  const auto launch = daemon_dir_.launch();
  EXPECT_EQ(launch["argv"], nlohmann::json(slskd_arguments(settings)));
  // The working directory is the program's own folder, not that of the test.
  EXPECT_EQ(launch["cwd"], platform::path_to_utf8(root_.path() / "bin"));
  EXPECT_EQ(launch["env"]["SLSKD_API_KEY"], settings.api_key);
  EXPECT_EQ(launch["env"]["SLSKD_SLSK_USERNAME"], " dj user ");
  EXPECT_EQ(launch["env"]["SLSKD_SLSK_PASSWORD"], "-senha\"com aspas");
  // Input from nowhere; output and errors to one pipe, read for the last line the daemon printed.
  const auto streams = launch["standardStreams"];
  EXPECT_EQ(streams[0], "/dev/null");
  // The same pipe for both keeps output and errors in the order in which they were written.
  EXPECT_EQ(streams[1], streams[2]);
  EXPECT_NE(streams[1].get<std::string>().find("pipe:"), std::string::npos) << streams;
  const std::string argv_text = launch["argv"].dump();
  EXPECT_EQ(argv_text.find("senha"), std::string::npos);
  EXPECT_EQ(argv_text.find(settings.api_key), std::string::npos);
}

// The process's state letter in /proc, or none once it is gone.
std::optional<char> process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // Without a process there is no such file, the stream fails to open and no line is read. A
  // process that has exited but was not yet waited for still has the file, with the state Z.
  if (!std::getline(stat, line)) return std::nullopt;
  // The program name stands in parentheses and may itself contain blanks or parentheses, so the
  // search is for the last one. The state follows after one blank: in "12 (a b) S 1" the
  // parenthesis is at index 7 and the S at 9.
  const auto close = line.rfind(')');
  return line.at(close + 2);
}

// An exited child keeps its /proc entry until its parent collects it. The test never waits for it,
// so the vanished entry shows that the process object did so by itself.
TEST_F(StandinDaemonTest, DaemonThatExitsByItselfLeavesNoZombie) {
  daemon_dir_.behave({{"exitAfterMs", 100}});
  auto process = start_slskd_process(executable(), settings_in(root_.path(), testing::free_port()));
  ASSERT_TRUE(process.ok()) << process.error();
  const pid_t pid = process->pid();
  EXPECT_TRUE(eventually([&] { return !process_state(pid).has_value(); }, std::chrono::seconds(20)))
      << "state " << process_state(pid).value_or('?');
  // The system may give a collected pid to another process, so kill() has to succeed without
  // sending a signal.
  EXPECT_TRUE(process->kill().ok()) << "the reaped pid is never signalled";
}

TEST_F(StandinDaemonTest, DaemonRefusingItsOptionsExitsAtOnceAndItsWordsAreKept) {
  SlskdSettings settings = settings_in(root_.path(), testing::free_port());
  settings.host = "::zz";  // not an IP address: the daemon exits, as the real one does
  auto process = start_slskd_process(executable(), settings);
  ASSERT_TRUE(process.ok());
  const pid_t pid = process->pid();
  EXPECT_TRUE(
      eventually([&] { return !process_state(pid).has_value(); }, std::chrono::seconds(20)));
  // Checked before the pointer-like result is used below.
  ASSERT_TRUE(process->watch());
  // The process vanishing and the watch noticing the end of the pipe are separate events, so this
  // is waited for on its own. The last line is final only after that; read earlier, it might still
  // be missing.
  EXPECT_TRUE(eventually([&] { return process->watch()->has_ended(); }));
  EXPECT_EQ(process->watch()->last_line(),
            "Invalid configuration: HttpIpAddress must be an IP address");
}

}  // namespace
}  // namespace tavix::slskd
