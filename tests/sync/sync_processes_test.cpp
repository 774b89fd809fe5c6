// Syncs in processes of their own, as the window and tavix-invoke run them: two at once on one
// tree, and a sync killed outright at any point of a real run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.h"
#include "platform/piped_process.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_reader.h"
#include "serato/track_paths.h"
#include "serato/write_batch.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/test_program_roles.h"
#include "sync/sync_apply.h"
#include "sync/sync_lock.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::write_file;
using TrackSets = std::map<std::string, std::set<std::string>>;

constexpr std::string_view kSyncRole = "SyncProcessRole.DISABLED_RunsOneSync";
constexpr std::string_view kEventLine = "sync-progress";

// The child's part: one sync of TAVIX_ROLE_MUSIC into TAVIX_ROLE_SERATO, a line on standard
// output for each progress event, and its outcome ("ok" or the error text) in TAVIX_ROLE_OUTCOME.
TEST(SyncProcessRole, DISABLED_RunsOneSync) {
  SyncHost host{[](const SyncProgress&) {
                  std::fwrite(kEventLine.data(), 1, kEventLine.size(), stdout);
                  std::fputc('\n', stdout);
                  std::fflush(stdout);
                },
                nullptr};
  const SyncRequest request{testing::role_setting("TAVIX_ROLE_MUSIC"),
                            testing::role_setting("TAVIX_ROLE_SERATO"), false};
  auto result = run_sync(host, request);
  testing::write_file(platform::path_from_utf8(testing::role_setting("TAVIX_ROLE_OUTCOME")),
                      result ? std::string("ok") : result.error());
}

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

  // What each crate must hold once the current tree is synced, in the form crates store.
  TrackSets planned_crates() const {
    const serato::TrackPaths track_paths = serato::TrackPaths::for_serato_folder(serato());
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
      crates[name + ".crate"].insert(track_paths.stored_form(platform::path_to_utf8(entry.path())));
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
  // Only a file's age makes it stale (and Windows sets no times on folders this way).
  static void make_all_old(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
  }

  // The variables kSyncRole reads, for a sync of this test's tree that writes `outcome`.
  std::vector<std::pair<std::string, std::string>> role_settings(const fs::path& outcome) const {
    return {{"TAVIX_ROLE_MUSIC", platform::path_to_utf8(music())},
            {"TAVIX_ROLE_SERATO", platform::path_to_utf8(serato())},
            {"TAVIX_ROLE_OUTCOME", platform::path_to_utf8(outcome)}};
  }

  // Runs one sync in a process of its own and kills it once it has sent `events_seen` progress
  // events and `delay` has passed after that.
  void kill_sync_after(int events_seen, std::chrono::microseconds delay) const {
    for (const auto& [name, value] : role_settings(dir_.path() / "outcome.txt")) {
      testing::set_env(name.c_str(), value);
    }
    std::mutex mutex;
    std::condition_variable changed;
    int seen = 0;
    bool ended = false;
    auto sink = [&](platform::ProcessEvent event) {
      std::lock_guard lock(mutex);
      if (event.kind == platform::ProcessEvent::Kind::kStdoutLine &&
          event.text.starts_with(kEventLine)) {
        ++seen;
      }
      if (event.kind == platform::ProcessEvent::Kind::kEnd) ended = true;
      changed.notify_all();
    };
    auto child = platform::PipedProcess::start(
        testing::this_test_program(), testing::role_arguments(kSyncRole),
        {std::chrono::minutes(2), std::chrono::minutes(5)}, sink);
    ASSERT_TRUE(child.ok()) << child.error();
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return seen >= events_seen || ended; });
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    child->reset();  // kills it outright and reaps it
  }

  testing::TempDir dir_;
};

TEST_F(SyncProcessesTest, TwoSyncsAtOnceBothEndWellOrOneIsTurnedAwayAsBusy) {
  make_tree(60);
  for (int round = 0; round < 6; ++round) {
    add_track_everywhere("r" + std::to_string(round) + ".mp3");
    const fs::path first = dir_.path() / "first.txt";
    const fs::path second = dir_.path() / "second.txt";
    auto a = testing::start_role(kSyncRole, role_settings(first));
    ASSERT_TRUE(a.ok()) << a.error();
    auto b = testing::start_role(kSyncRole, role_settings(second));
    ASSERT_TRUE(b.ok()) << b.error();
    for (platform::ChildProcess* child : {&*a, &*b}) {
      auto status = child->wait();
      ASSERT_TRUE(status.ok()) << status.error();
      ASSERT_EQ(platform::exit_code_of(*status), 0);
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
  using std::chrono::microseconds;
  const std::vector<std::pair<int, microseconds>> kill_points = {
      {1, microseconds(0)},           {150, microseconds(0)},
      {kFolders, microseconds(0)},    {kFolders, microseconds(2000)},
      {kFolders, microseconds(8000)}, {kFolders, microseconds(30000)}};
  int round = 0;
  for (const auto& [events_seen, delay] : kill_points) {
    SCOPED_TRACE("killed after event " + std::to_string(events_seen) + " + " +
                 std::to_string(delay.count()) + " us");
    const TrackSets old_crates = crates_on_disk();
    add_track_everywhere("k" + std::to_string(round++) + ".mp3");
    const TrackSets new_crates = planned_crates();

    kill_sync_after(events_seen, delay);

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
