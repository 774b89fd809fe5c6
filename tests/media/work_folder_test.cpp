// Work folders left behind: which are ours, whose process has ended, and what exit removes.
#include "media/work_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/path_text.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::media {
namespace {

namespace fs = std::filesystem;

// A pid that no process holds any more.
pid_t ended_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

long long unix_ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

std::string folder_name(std::string_view name, pid_t pid, std::chrono::system_clock::time_point at,
                        std::string_view random = "a1B2c3") {
  return std::string(name) + std::to_string(pid) + "-" + std::to_string(unix_ms(at)) + "-" +
         std::string(random);
}

class WorkFolderSweepTest : public ::testing::Test {
 protected:
  WorkFolderSweepTest() { tavix::testing::set_env("TMPDIR", tmp_.path()); }
  ~WorkFolderSweepTest() override { tavix::testing::unset_env("TMPDIR"); }

  // A folder holding what a killed yt-dlp leaves.
  fs::path make_folder(const std::string& name) const {
    testing::write_file(tmp_.path() / platform::path_from_utf8(name) / "audio.m4a.part", "partial");
    return tmp_.path() / platform::path_from_utf8(name);
  }

  testing::TempDir tmp_;
  const std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

TEST_F(WorkFolderSweepTest, AtStartTheFoldersOfEndedProcessesGoAndOnlyThose) {
  const pid_t gone = ended_pid();
  const pid_t self = ::getpid();
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {folder_name(kYoutubeWorkFolder, gone, now_), true},
      {folder_name(kYoutubeFallbackWorkFolder, gone, now_), true},
      {folder_name(kSoulseekWorkFolder, gone, now_), true},
      {folder_name(kDaemonInstallWorkFolder, gone, now_), true},
      // Our pid, but made an hour before we started: an earlier process that had our pid.
      {folder_name(kYoutubeWorkFolder, self, now_ - std::chrono::hours(1)), true},
      // Live processes: ours, and init, which started long before.
      {folder_name(kYoutubeWorkFolder, self, now_), false},
      {folder_name(kYoutubeFallbackWorkFolder, 1, now_), false},
      // Not our names.
      {folder_name("tavix-other-", gone, now_), false},
      {folder_name(kYoutubeWorkFolder, gone, now_, "abc"), false},
      {"tavix-yt-" + std::to_string(gone) + "-x-a1B2c3", false},
  };
  for (const Case& c : cases) make_folder(c.name);
  // A file and a link bearing our name are never folders of ours.
  const std::string file_name = folder_name(kYoutubeWorkFolder, gone, now_, "F1l3aa");
  testing::write_file(tmp_.path() / platform::path_from_utf8(file_name), "x");
  const fs::path target = make_folder("kept-target");
  const std::string link_name = folder_name(kYoutubeWorkFolder, gone, now_, "L1nkaa");
  fs::create_directory_symlink(target, tmp_.path() / platform::path_from_utf8(link_name));

  remove_work_folders_of_ended_processes();

  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(tmp_.path() / platform::path_from_utf8(c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(tmp_.path() / platform::path_from_utf8(file_name)));
  EXPECT_TRUE(fs::exists(tmp_.path() / platform::path_from_utf8(link_name)));
  EXPECT_TRUE(fs::exists(target / "audio.m4a.part"));
}

TEST_F(WorkFolderSweepTest, AtExitOurOwnFoldersGoWhateverTheirJobsDo) {
  auto running = WorkFolder::create(WorkFolder::prefix_for(kYoutubeWorkFolder));
  ASSERT_TRUE(running) << running.error();
  testing::write_file(running->path() / "audio.m4a.part", "still downloading");
  const fs::path earlier = make_folder(folder_name(kSoulseekWorkFolder, ::getpid(), now_));
  const fs::path another_process = make_folder(folder_name(kYoutubeWorkFolder, 1, now_));

  remove_own_work_folders();

  EXPECT_FALSE(fs::exists(running->path()));
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(fs::exists(another_process));
}

TEST_F(WorkFolderSweepTest, MissingParentsOfTheTemporaryFolderAreCreated) {
  const fs::path nested = tmp_.path() / "a" / "b" / "c";
  tavix::testing::set_env("TMPDIR", nested);
  auto folder = WorkFolder::create(WorkFolder::prefix_for(kYoutubeWorkFolder));
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path().parent_path(), nested);
  EXPECT_TRUE(fs::is_directory(folder->path()));
}

}  // namespace
}  // namespace tavix::media
