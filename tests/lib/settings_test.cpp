/*
 * Drives the config functions against real files in a temporary folder and checks the result, the
 * exact error text and what is left on disk. Most cases call `load_config` or `write_config` with
 * an explicit folder. `Settings` takes no folder, so its cases first redirect the data home with a
 * `ScopedDataHome`, declared first so that it outlives the object under test. Error texts carry
 * the system's own error number, which is why several expectations differ by platform.
 */
#include "lib/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "platform/os_error.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix {
namespace {

using testing::ScopedDataHome;
using testing::TempDir;

TEST(AppDataDir, IsTheDataHomeJoinedWithTheIdentifier) {
  ScopedDataHome home;
  auto dir = app_data_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, home.app_dir());
  EXPECT_FALSE(std::filesystem::exists(*dir)) << "nothing is created";
}

TEST(LoadConfig, MissingFileGivesDefaultsAndCreatesNothing) {
  TempDir dir;
  auto config = load_config(dir.path() / "absent");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(*config, AppConfig{});
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent"));
}

// A missing file means first use and gives defaults, but a failure of another kind has to surface.
// Treating it as absence would let a later write replace settings that could not be read.
TEST(LoadConfig, FailureOtherThanNotFoundIsAnErrorNotTheDefaults) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test at once, so the code below is compiled on Windows but does
  // not run there.
  GTEST_SKIP() << "Windows reports a file where a folder should be as a path that is not found";
#endif
  TempDir dir;
  // The app folder is a plain file, so the metadata query fails with "not a directory".
  testing::write_file(dir.path() / "app", "");
  auto config = load_config(dir.path() / "app");
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error(), "Not a directory (os error 20)");
}

TEST(LoadConfig, UnreadableFileGivesTheSystemsText) {
  TempDir dir;
  // A folder takes the config file's name, which makes the read fail even for root, where removing
  // permissions would not.
  std::filesystem::create_directories(dir.path() / "config.json");
  auto config = load_config(dir.path());
  ASSERT_FALSE(config.ok());
#ifdef _WIN32
  // Windows refuses to open a folder as a file: access denied (Wine has a code of its own).
  EXPECT_THAT(config.error(),
              ::testing::AnyOf(platform::os_error_text(5ul), platform::os_error_text(336ul)));
#else
  // A folder gets the system's text, not the "is not a regular file" message that a FIFO or a
  // device gets in the next test.
  EXPECT_EQ(config.error(), "Is a directory (os error 21)");
#endif
}

// Read only when a regular file of sensible size: a FIFO would block the read forever and a
// link to /dev/zero would fill the memory.
TEST(LoadConfig, OnlyABoundedRegularFileIsRead) {
  TempDir dir;
  const auto path = dir.path() / "config.json";
  const std::string quoted = "'" + platform::path_to_utf8(path) + "'";
#ifndef _WIN32  // Windows has no FIFOs and no /dev/zero
  ASSERT_TRUE(testing::make_fifo(path));
  EXPECT_EQ(load_config(dir.path()).error(), quoted + " is not a regular file");
  // The name has to be free again, because `create_symlink` fails when something already exists
  // there.
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/zero", path);
  EXPECT_EQ(load_config(dir.path()).error(), quoted + " is not a regular file");
  // The link must go before the next write, which would otherwise follow it and write into the
  // device instead of creating a file.
  std::filesystem::remove(path);
#endif
  // The value alone is 1048576 bytes, and the JSON around it adds 23, so the file is 1048599 bytes
  // and just over the limit.
  testing::write_file(path, "{\"installation_id\": \"" + std::string(1024 * 1024, 'x') + "\"}");
  EXPECT_EQ(load_config(dir.path()).error(), quoted + " is larger than 1048576 bytes");
}

TEST(LoadConfig, InvalidUtf8AndDamagedJsonAreReported) {
  TempDir dir;
  testing::write_file(dir.path() / "config.json", "{\"slskd_host\": \"\xff\"}");
  EXPECT_EQ(load_config(dir.path()).error(), "stream did not contain valid UTF-8");
  testing::write_file(dir.path() / "config.json", "{\n  \"slskd_port\": 70000\n}");
  EXPECT_EQ(load_config(dir.path()).error(),
            "invalid value: integer `70000`, expected u16 at line 2 column 21");
}

TEST(WriteConfig, CreatesTheFolderAndReplacesTheFileWithoutLeavingATemporary) {
  TempDir dir;
  // Neither level exists yet, so the first write has to create both. The second write then takes
  // the other path, replacing an existing file.
  const auto app_dir = dir.path() / "a" / "b";
  AppConfig config;
  config.soulseek_username = "dj";
  ASSERT_TRUE(write_config(app_dir, config).ok());
  config.soulseek_username = "other";
  ASSERT_TRUE(write_config(app_dir, config).ok());
  EXPECT_EQ(testing::read_file(app_dir / "config.json"), app_config_to_file_text(config));
  // Exactly one entry means only config.json is left, so both writes cleaned up their temporary
  // file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(app_dir)) ++entries;
  EXPECT_EQ(entries, 1u);
  auto read_back = load_config(app_dir);
  ASSERT_TRUE(read_back.ok());
  EXPECT_EQ(*read_back, config);
}

TEST(WriteConfig, StaleTemporariesOfAKilledWriteAreRemoved) {
  TempDir dir;
  for (const char* name :
       {".config.json.old1.tmp", ".config.json.fresh.tmp", ".other.json.x.tmp"}) {
    testing::write_file(dir.path() / platform::path_from_utf8(name), "{");
    // The fresh file keeps its current write time and stands for another write still in progress,
    // which must not lose its temporary. The other two are set back two minutes.
    if (std::string(name) == ".config.json.fresh.tmp") continue;
    std::filesystem::last_write_time(
        dir.path() / platform::path_from_utf8(name),
        std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  }
  ASSERT_TRUE(write_config(dir.path(), AppConfig{}).ok());
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(platform::path_to_utf8(entry.path().filename()));
  }
  // Removal needs both a matching name and sufficient age: old1 has both and goes, fresh is too
  // young, and .other.json.x.tmp is old enough but belongs to another file.
  EXPECT_EQ(names,
            (std::set<std::string>{"config.json", ".config.json.fresh.tmp", ".other.json.x.tmp"}));
}

TEST(WriteConfig, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  TempDir dir;
  AppConfig config;
  config.installation_id = "id";
  ASSERT_TRUE(write_config(dir.path(), config).ok());
  const std::string before = testing::read_file(dir.path() / "config.json");

#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file-size limit to make a write fail part-way";
#else
  // A file-size limit makes the write fail part-way, even for root.
  signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, exceeding the limit makes the write return an error instead of ending
  // the process. Only the soft limit is lowered, because an unprivileged process could not raise a
  // lowered hard limit again.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  const Status written = write_config(dir.path(), AppConfig{});
  // The limit applies to the whole process, so it is restored before the assertions: a failed
  // ASSERT returns early, and later tests or a redirected test log would still be limited to 16
  // bytes.
  setrlimit(RLIMIT_FSIZE, &saved);

  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(testing::read_file(dir.path() / "config.json"), before);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
#endif
}

// Each thread counts up its own key, but both keys share one file. If two updates read the same
// old state, the later write would put back the other thread's previous value and a count would
// end below 200.
TEST(Settings, ConcurrentReadModifyWritesKeepEachOthersKeys) {
  ScopedDataHome home;
  Settings settings;
  constexpr int kRounds = 200;
  auto bump = [&](bool username) {
    for (int i = 0; i < kRounds; ++i) {
      auto updated = settings.update([&](AppConfig& config) {
        auto& field = username ? config.soulseek_username : config.installation_id;
        // An absent field starts at 1 and then grows by one per round, so 200 rounds with none
        // lost end at "200".
        field = std::to_string(field ? std::stoi(*field) + 1 : 1);
        return Status{};
      });
      ASSERT_TRUE(updated.ok()) << updated.error();
    }
  };
  std::thread first(bump, true);
  std::thread second(bump, false);
  first.join();
  second.join();
  auto config = settings.load();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->soulseek_username, std::to_string(kRounds));
  EXPECT_EQ(config->installation_id, std::to_string(kRounds));
}

TEST(Settings, FailedChangeWritesNothing) {
  ScopedDataHome home;
  Settings settings;
  // The callback changes the config before it returns the error, so the test shows that the
  // modified copy is dropped and the callback's own error text is passed on.
  auto updated = settings.update([](AppConfig& config) {
    config.soulseek_username = "lost";
    return Status(make_error("no"));
  });
  ASSERT_FALSE(updated.ok());
  EXPECT_EQ(updated.error(), "no");
  EXPECT_FALSE(std::filesystem::exists(home.app_dir() / "config.json"));
}

}  // namespace
}  // namespace tavix
