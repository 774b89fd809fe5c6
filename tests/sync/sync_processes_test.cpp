// Syncs in processes of their own, as the window and tavix-invoke run them: two at once on one
// tree, and a sync killed with SIGKILL at any point of a real run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_reader.h"
#include "serato/write_batch.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "sync/sync_apply.h"
#include "sync/sync_lock.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using TrackSets = std::map<std::string, std::set<std::string>>;

class SyncProcessesTest : public ::testing::Test {
 protected:
  fs::path music() const { return dir_.path() / "music"; }
  fs::path serato() const { return dir_.path() / "_Serato_"; }
  SyncRequest request() const {
    return SyncRequest{platform::path_to_utf8(music()), platform::path_to_utf8(serato()), false};
  }

  // `count` folders of two tracks, in two levels.
  void make_tree(int count) const {
    for (int i = 0; i < count; ++i) {
      const fs::path folder = music() / platform::path_from_utf8("G" + std::to_string(i % 10)) /
                              platform::path_from_utf8("F" + std::to_string(i));
      write_file(folder / "a.mp3", "a");
      write_file(folder / "b.mp3", "b");
    }
    fs::create_directories(serato());
  }

  // One more track in every folder, so that every crate changes.
  void add_track_everywhere(const std::string& name) const {
    for (const auto& entry : fs::recursive_directory_iterator(music())) {
      if (entry.is_directory()) write_file(entry.path() / platform::path_from_utf8(name), "n");
    }
  }

  // Every crate's tracks as they are on disk; a crate that does not read is a failure.
  TrackSets crates_on_disk() const {
    TrackSets crates;
    for (const auto& entry : fs::directory_iterator(serato() / "Subcrates")) {
      const std::string name = platform::path_to_utf8(entry.path().filename());
      if (name.starts_with('.')) continue;
      auto crate = serato::read_crate(entry.path());
      EXPECT_TRUE(crate.ok()) << name << ": " << crate.error();
      if (crate) crates[name] = std::set<std::string>(crate->tracks.begin(), crate->tracks.end());
    }
    return crates;
  }

  // What each crate must hold once the current tree is synced.
  TrackSets planned_crates() const {
    TrackSets crates;
    for (const auto& entry : fs::recursive_directory_iterator(music())) {
      if (!entry.is_regular_file() ||
          platform::path_to_utf8(entry.path()).find("_Serato_") != std::string::npos)
        continue;
      const fs::path relative = fs::relative(entry.path().parent_path(), music());
      if (relative == ".") continue;
      std::string name;
      for (const auto& part : relative)
        name += (name.empty() ? "" : "%%") + platform::path_to_utf8(part);
      crates[name + ".crate"].insert(platform::path_to_utf8(entry.path()));
    }
    return crates;
  }

  static std::size_t temporaries_in(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      count +=
          serato::is_temporary_file_name(platform::path_to_utf8(entry.path().filename())) ? 1 : 0;
    }
    return count;
  }
  static void make_all_old(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
  }

  // Forks a process that runs one sync; it writes a byte to `events` for each progress event
  // and its outcome ("ok" or the error text) to `outcome`.
  pid_t start_sync(int events, const fs::path& outcome) const {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    SyncHost host{[events](const SyncProgress&) {
                    if (events >= 0 && ::write(events, "e", 1) != 1) _exit(5);
                  },
                  nullptr};
    auto result = run_sync(host, request());
    write_file(outcome, result ? std::string("ok") : result.error());
    _exit(0);
  }

  testing::TempDir dir_;
};

TEST_F(SyncProcessesTest, TwoSyncsAtOnceBothEndWellOrOneIsTurnedAwayAsBusy) {
  make_tree(60);
  for (int round = 0; round < 6; ++round) {
    add_track_everywhere("r" + std::to_string(round) + ".mp3");
    const fs::path first = dir_.path() / "first.txt";
    const fs::path second = dir_.path() / "second.txt";
    const pid_t a = start_sync(-1, first);
    const pid_t b = start_sync(-1, second);
    for (pid_t pid : {a, b}) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const fs::path& outcome : {first, second}) {
      const std::string text = testing::read_file(outcome);
      EXPECT_TRUE(text == "ok" || text == kSyncBusyText) << "round " << round << ": " << text;
    }
    EXPECT_EQ(crates_on_disk(), planned_crates()) << "round " << round;
  }
}

// Killed before, during and after the replacing of the crates: each crate is the old complete
// file or the new one, the bookkeeping files load, the next run succeeds and the one after it
// finds nothing to do.
TEST_F(SyncProcessesTest, AKilledSyncLeavesOldOrNewCratesAndTheNextRunsMendIt) {
  constexpr int kFolders = 300;
  make_tree(kFolders);
  ASSERT_TRUE(run_sync(SyncHost{}, request()).ok());
  const std::vector<std::pair<int, useconds_t>> kill_points = {
      {1, 0}, {150, 0}, {kFolders, 0}, {kFolders, 2000}, {kFolders, 8000}, {kFolders, 30000}};
  int round = 0;
  for (const auto& [events_seen, delay] : kill_points) {
    SCOPED_TRACE("killed after event " + std::to_string(events_seen) + " + " +
                 std::to_string(delay) + " us");
    const TrackSets old_crates = crates_on_disk();
    add_track_everywhere("k" + std::to_string(round++) + ".mp3");
    const TrackSets new_crates = planned_crates();

    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = start_sync(pipe_fds[1], dir_.path() / "outcome.txt");
    ::close(pipe_fds[1]);
    char byte;
    for (int seen = 0; seen < events_seen && ::read(pipe_fds[0], &byte, 1) == 1; ++seen) {
    }
    if (delay > 0) ::usleep(delay);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(pipe_fds[0]);

    const TrackSets on_disk = crates_on_disk();
    EXPECT_EQ(on_disk.size(), new_crates.size());
    for (const auto& [name, tracks] : on_disk) {
      EXPECT_TRUE(tracks == old_crates.at(name) || tracks == new_crates.at(name)) << name;
    }
    EXPECT_TRUE(serato::load_managed_crates(serato()).ok());
    EXPECT_TRUE(serato::load_crate_references(serato()).ok());
  }
  // The killed runs' temporary copies lie in backup folders that no later run writes to; once
  // they are stale, the next run sweeps them too.
  const fs::path backups = serato() / "Tavix" / "backups";
  // One such copy for sure, whichever moments the kills hit.
  write_file(backups / "20000101-000000" / "Subcrates" / ".G1%%F1.crate.k1ll3d.tavix-tmp", "x");
  make_all_old(backups);
  auto mended = run_sync(SyncHost{}, request());
  ASSERT_TRUE(mended.ok()) << mended.error();
  EXPECT_EQ(crates_on_disk(), planned_crates());
  EXPECT_EQ(temporaries_in(backups), 0u);
  auto again = run_sync(SyncHost{}, request());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->unchanged, static_cast<std::uint64_t>(kFolders + 10));
  EXPECT_EQ(again->created + again->updated + again->removed + again->adopted, 0u);
}

}  // namespace
}  // namespace tavix::sync
