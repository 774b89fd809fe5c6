// Work folders left behind: which are ours, whose process has ended, and what exit removes.
#include "media/work_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/path_text.h"
#include "platform/process_identity.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/links.h"
#include "support/temp_dir.h"
#include "support/test_program_roles.h"

namespace tavix::media {
namespace {

namespace fs = std::filesystem;

using platform::ProcessId;

// A process id that no process holds any more.
ProcessId ended_pid() {
  auto child = testing::start_role(testing::kEndsAtOnceRole);
  EXPECT_TRUE(child.ok()) << child.error();
  // The failed expectation above has already marked the test as failed; 0 just lets the function
  // return.
  if (!child) return 0;
  const ProcessId pid = child->pid();
  // The wait is what frees the id. Until its parent has waited for it, an ended child still holds
  // its entry in the process table and could pass for a live process.
  EXPECT_TRUE(child->wait().ok());
  return pid;
}

// A process that runs on through the test and started before it.
platform::ChildProcess long_lived_process() {
  auto child = testing::start_role(testing::kSleeperRole);
  // gtest's ASSERT macros work in functions returning void, and there is no process to return
  // here, so a failed start has to throw.
  if (!child) throw std::runtime_error(child.error());
  return std::move(*child);
}

long long unix_ms(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Builds a work folder's name as prefix, process id, milliseconds since the epoch and random part.
// With "tavix-other-", id 42 and a time of 1000 ms the name is "tavix-other-42-1000-a1B2c3".
std::string folder_name(std::string_view name, ProcessId pid,
                        std::chrono::system_clock::time_point at,
                        std::string_view random = "a1B2c3") {
  return std::string(name) + std::to_string(pid) + "-" + std::to_string(unix_ms(at)) + "-" +
         std::string(random);
}

// Points the temporary folder at a directory of the test's own, so that a sweep meets just what
// the test put there. The variable is set in the constructor's body, when tmp_ already exists, and
// cleared before tmp_ is destroyed.
class WorkFolderSweepTest : public ::testing::Test {
 protected:
  WorkFolderSweepTest() {
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, tmp_.path());
  }
  ~WorkFolderSweepTest() override {
    tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
  }

  // A folder holding what a killed yt-dlp leaves.
  fs::path make_folder(const std::string& name) const {
    // No folder is created explicitly; this relies on write_file making the missing parents of the
    // file.
    testing::write_file(tmp_.path() / platform::path_from_utf8(name) / "audio.m4a.part", "partial");
    return tmp_.path() / platform::path_from_utf8(name);
  }

  testing::TempDir tmp_;
  platform::ChildProcess older_ = long_lived_process();
  // Must stay declared after older_. Members are initialized in order of declaration, so this time
  // is later than the start of that process, and a folder stamped with it counts as made by the
  // live process.
  const std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

// All the folders are set up first and a single sweep then judges them together. A folder goes if
// its name has the full pattern and its process has ended, or if its time is earlier than the
// start of the process that now has the id.
TEST_F(WorkFolderSweepTest, AtStartTheFoldersOfEndedProcessesGoAndOnlyThose) {
  const ProcessId gone = ended_pid();
  const ProcessId self = platform::current_process_id();
  struct Case {
    std::string name;
    bool removed;
  };
  // The refused names that carry an ended process's id each break one part of the pattern: another
  // prefix, a random part of three characters instead of six, or "x" where the time belongs.
  const Case cases[] = {
      {folder_name(kYoutubeWorkFolder, gone, now_), true},
      {folder_name(kYoutubeFallbackWorkFolder, gone, now_), true},
      {folder_name(kSoulseekWorkFolder, gone, now_), true},
      {folder_name(kDaemonInstallWorkFolder, gone, now_), true},
      // Our pid, but made an hour before we started: an earlier process that had our pid.
      {folder_name(kYoutubeWorkFolder, self, now_ - std::chrono::hours(1)), true},
      // Live processes: ours, and one that started before the folders.
      {folder_name(kYoutubeWorkFolder, self, now_), false},
      {folder_name(kYoutubeFallbackWorkFolder, older_.pid(), now_), false},
      // Not our names.
      {folder_name("tavix-other-", gone, now_), false},
      {folder_name(kYoutubeWorkFolder, gone, now_, "abc"), false},
      {"tavix-yt-" + std::to_string(gone) + "-x-a1B2c3", false},
  };
  for (const Case& c : cases) make_folder(c.name);
  // A file bearing our name is never a folder of ours.
  const std::string file_name = folder_name(kYoutubeWorkFolder, gone, now_, "F1l3aa");
  testing::write_file(tmp_.path() / platform::path_from_utf8(file_name), "x");

  remove_work_folders_of_ended_processes();

  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(tmp_.path() / platform::path_from_utf8(c.name)), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::exists(tmp_.path() / platform::path_from_utf8(file_name)));
}

// The link's name alone would qualify it for removal, as its process has ended. The target lies in
// the same folder under a name that does not match, so its file could be lost just by following
// the link.
TEST_F(WorkFolderSweepTest, ALinkBearingOurNameIsNeverFollowedNorRemoved) {
  const fs::path target = make_folder("kept-target");
  const fs::path link = tmp_.path() / platform::path_from_utf8(folder_name(
                                          kYoutubeWorkFolder, ended_pid(), now_, "L1nkaa"));
  // Some systems or accounts may not create links; the test is then skipped, not failed.
  if (auto why = testing::make_link(target, link, true)) GTEST_SKIP() << *why;

  remove_work_folders_of_ended_processes();

  // is_symlink looks at the link itself, whereas exists would follow it to the target.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target / "audio.m4a.part"));
}

// Ownership at exit goes by the process id in the name. The folder called earlier has no
// WorkFolder object behind it and must still go, while the one of another live process stays, even
// though its prefix is ours.
TEST_F(WorkFolderSweepTest, AtExitOurOwnFoldersGoWhateverTheirJobsDo) {
  auto running = WorkFolder::create(WorkFolder::prefix_for(kYoutubeWorkFolder));
  ASSERT_TRUE(running) << running.error();
  testing::write_file(running->path() / "audio.m4a.part", "still downloading");
  const fs::path earlier =
      make_folder(folder_name(kSoulseekWorkFolder, platform::current_process_id(), now_));
  const fs::path another_process = make_folder(folder_name(kYoutubeWorkFolder, older_.pid(), now_));

  remove_own_work_folders();

  // The WorkFolder object is still alive here, so its folder can vanish before its destructor
  // runs.
  EXPECT_FALSE(fs::exists(running->path()));
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(fs::exists(another_process));
}

TEST_F(WorkFolderSweepTest, MissingParentsOfTheTemporaryFolderAreCreated) {
  const fs::path nested = tmp_.path() / "a" / "b" / "c";
  // Replaces the value set by the fixture, whose destructor clears it again. None of a, b and c
  // exists yet.
  tavix::testing::set_env(tavix::testing::kTempFolderVariable, nested);
  auto folder = WorkFolder::create(WorkFolder::prefix_for(kYoutubeWorkFolder));
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->path().parent_path(), nested);
  EXPECT_TRUE(fs::is_directory(folder->path()));
}

}  // namespace
}  // namespace tavix::media
