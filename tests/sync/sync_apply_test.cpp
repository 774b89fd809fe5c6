// The plan's and the apply's behaviour beyond the golden run: name clashes, a crate renamed
// only in letter case, and a failure half-way.
#include "sync/sync_apply.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/absolute_path.h"
#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_file.h"
#include "serato/crate_reader.h"
#include "serato/track_paths.h"
#include "support/files.h"
#include "support/links.h"
#include "support/temp_dir.h"
#include "sync/apply_crate_changes.h"
#include "sync/sync_fixture.h"
#include "sync/sync_lock.h"
#include "sync/sync_plan.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class SyncApplyTest : public testing::SideBySideFolders {
 protected:
  SyncHost recording_host() {
    return SyncHost{[this](const SyncProgress& p) { progress_.push_back(p); },
                    [this](SyncPreview, serato::TrackPaths) { ++uploads_; }};
  }

  testing::TempDir dir_;
  std::vector<SyncProgress> progress_;
  int uploads_ = 0;
};

TEST_F(SyncApplyTest, TwoFoldersMakingOneCrateFileFailThePlanNamingBoth) {
  write_file(music() / "A%%B" / "one.mp3", "1");
  write_file(music() / "A" / "B" / "two.mp3", "2");
  fs::create_directories(serato());
  auto plan = plan_sync(music(), serato(), true);
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error(),
            "The folders 'A/B' and 'A%%B' would both become the crate 'A%%B.crate'. Rename one "
            "of them and sync again.");
}

TEST_F(SyncApplyTest, ACrateRenamedOnlyInCaseIsNotDeletedAfterItsWrite) {
  write_file(music() / "House" / "t.mp3", "t");
  write_file(serato() / "Tavix" / "managed_crates.json",
             R"({"managed_crates": {"house.crate": {"source_path": ["house"]}}})");
  // On a volume that folds case both names lead to one file; elsewhere a link stands in for
  // that.
  fs::create_directories(subcrates());
  write_file(subcrates() / "House.crate", "");
  if (!testing::folds_letter_case(subcrates())) {
    if (auto why = testing::make_link("House.crate", subcrates() / "house.crate")) {
      GTEST_SKIP() << *why;
    }
  }

  auto result = run_sync(recording_host(), request());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->adopted, 1u);
  EXPECT_EQ(result->removed, 1u);
  auto crate = serato::read_crate(subcrates() / "house.crate");
  ASSERT_TRUE(crate.ok()) << "the removal must not take the crate just written";
  EXPECT_EQ(crate->tracks, std::vector<std::string>{serato::normalize_crate_track_path(
                               platform::path_to_utf8(music() / "House" / "t.mp3"))});
  // By the names the folder lists: where case folds, "house.crate" would find the backup of
  // "House.crate" too.
  std::set<std::string> backed_up;
  std::error_code error;
  for (fs::directory_iterator
           entry(serato() / "Tavix" / "backups" /
                     platform::path_from_utf8(result->backup_session_id) / "Subcrates",
                 error),
       end;
       !error && entry != end; entry.increment(error)) {
    backed_up.insert(platform::path_to_utf8(entry->path().filename()));
  }
  EXPECT_FALSE(backed_up.contains("house.crate")) << ::testing::PrintToString(backed_up);
}

// The music folder is absolute by the system's rules, so a track keeps its place (on Windows its
// drive goes, its backslashes become "/"), and names outside ASCII stay the same text in both the
// crate's file name and its track.
TEST_F(SyncApplyTest, ANonAsciiTrackReachesItsCrateInStoredForm) {
  const fs::path track = music() / platform::path_from_utf8("M\xC3\xBAsicas") /
                         platform::path_from_utf8("A\xC3\xA7\xC3\xA3o.mp3");
  write_file(track, "t");
  fs::create_directories(serato());
  auto result = run_sync(recording_host(), request());
  ASSERT_TRUE(result.ok()) << result.error();
  auto crate = serato::read_crate(subcrates() / platform::path_from_utf8("M\xC3\xBAsicas.crate"));
  ASSERT_TRUE(crate.ok()) << crate.error();
  const std::string stored = serato::normalize_crate_track_path(platform::path_to_utf8(track));
  EXPECT_EQ(crate->tracks, std::vector<std::string>{stored});
  EXPECT_TRUE(serato::is_stored_crate_track_path(stored)) << stored;
  EXPECT_TRUE(stored.ends_with("/M\xC3\xBAsicas/A\xC3\xA7\xC3\xA3o.mp3")) << stored;
  EXPECT_EQ(stored.find(':'), std::string::npos) << stored;
}

// Crates after the failing one may already be written ahead on other threads; none of them
// may stay behind, not even under a temporary name.
TEST_F(SyncApplyTest, AFailureAtTheThirdChangeKeepsTheFirstTwoAndSavesNoBookkeeping) {
  std::vector<std::string> folders = {"A", "B", "C"};
  for (char letter = 'D'; letter <= 'Z'; ++letter) folders.emplace_back(1, letter);
  for (const std::string& folder : folders)
    write_file(music() / platform::path_from_utf8(folder) / "t.mp3", "t");
  fs::create_directories(subcrates() / "C.crate");  // a folder where the crate file belongs

  auto result = run_sync(recording_host(), request());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(progress_.size(), 3u);
  EXPECT_EQ(progress_.back().file_name, "C.crate");
  EXPECT_TRUE(fs::is_regular_file(subcrates() / "A.crate"));
  EXPECT_TRUE(fs::is_regular_file(subcrates() / "B.crate"));
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(subcrates())) {
    left.insert(platform::path_to_utf8(entry.path().filename()));
  }
  EXPECT_EQ(left, (std::set<std::string>{"A.crate", "B.crate", "C.crate"}));
  EXPECT_FALSE(fs::exists(serato() / "Tavix" / "managed_crates.json"));
  EXPECT_FALSE(fs::exists(serato() / "Tavix" / "crate_references.json"));
  EXPECT_EQ(uploads_, 0);
}

// The crates reach their names when the run's batch is committed; the bar must not be full
// before that. A last change that fails still reports itself.
TEST_F(SyncApplyTest, TheLastProgressEventComesOnceTheCratesAreInPlace) {
  for (const bool last_fails : {false, true}) {
    fs::remove_all(music());
    fs::remove_all(serato());
    for (const char* folder : {"A", "B", "C"}) write_file(music() / folder / "t.mp3", "t");
    fs::create_directories(subcrates());
    if (last_fails) fs::create_directories(subcrates() / "C.crate");
    std::vector<SyncProgress> events;
    std::vector<std::string> readable_at_last;
    SyncHost host{[&](const SyncProgress& progress) {
                    events.push_back(progress);
                    if (progress.current != progress.total) return;
                    for (const char* name : {"A.crate", "B.crate", "C.crate"}) {
                      if (serato::read_crate(subcrates() / name).ok())
                        readable_at_last.push_back(name);
                    }
                  },
                  nullptr};
    auto result = run_sync(host, request());
    EXPECT_EQ(result.ok(), !last_fails) << last_fails;
    ASSERT_EQ(events.size(), 3u) << last_fails;
    EXPECT_EQ(events.back().file_name, "C.crate") << last_fails;
    EXPECT_EQ(events.back().current, 3u) << last_fails;
    if (!last_fails) {
      EXPECT_EQ(readable_at_last, (std::vector<std::string>{"A.crate", "B.crate", "C.crate"}));
    }
  }
}

TEST_F(SyncApplyTest, OnlyNewCratesLeaveNoBackupFolderAndTheOrderFileAlone) {
  write_file(music() / "A" / "t.mp3", "t");
  fs::create_directories(serato());
  auto result = run_sync(recording_host(), request());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->created, 1u);
  EXPECT_EQ(result->backup_dir, std::nullopt);
  EXPECT_FALSE(result->crate_order_updated);
  EXPECT_EQ(result->crate_order_warning, std::nullopt);
  EXPECT_FALSE(fs::exists(serato() / "Tavix" / "backups"));
  EXPECT_EQ(uploads_, 1);
}

// Such references could never read back from a crate, so every sync used to fail.
TEST_F(SyncApplyTest, ReferencesThatAreNoAbsolutePathsStayInTheFileButOutOfThePlan) {
  write_file(music() / "A" / "t.mp3", "t");
  const std::string references =
      R"({"references": {"A.crate": ["", "relative/x.mp3", "C:\\Music\\y.mp3", "/abs/z.mp3"]}})";
  write_file(serato() / "Tavix" / "crate_references.json", references);
  for (int run = 0; run < 2; ++run) {
    auto result = run_sync(recording_host(), request());
    ASSERT_TRUE(result.ok()) << result.error();
  }
  // Which references are absolute paths is the system's rule: "/abs/z.mp3" names no drive on
  // Windows, "C:\Music\y.mp3" no place on Linux. The others are kept as JSON writes them.
  const serato::TrackPaths track_paths = serato::TrackPaths::for_serato_folder(serato());
  std::vector<std::string> in_crate = {
      track_paths.stored_form(platform::path_to_utf8(music() / "A" / "t.mp3"))};
  std::vector<std::string> kept;
  for (const std::string reference : {"", "relative/x.mp3", "C:\\Music\\y.mp3", "/abs/z.mp3"}) {
    if (platform::is_absolute_path(platform::path_from_utf8(reference))) {
      in_crate.push_back(track_paths.stored_form(reference));
    } else {
      const std::string quoted = nlohmann::json(reference).dump();
      kept.push_back(reference.empty() ? quoted + "," : quoted.substr(1, quoted.size() - 2));
    }
  }
  auto crate = serato::read_crate(subcrates() / "A.crate");
  ASSERT_TRUE(crate.ok());
  EXPECT_EQ(crate->tracks, in_crate);
  const std::string saved = testing::read_file(serato() / "Tavix" / "crate_references.json");
  for (const std::string& text : kept) {
    EXPECT_NE(saved.find(text), std::string::npos) << text;
  }
}

// A drive unplugged inside the music tree, a folder renamed away and back in the file manager, a
// folder that became a file for a while: for one sync the crate is gone, and its references
// with it. The backup session keeps the bookkeeping it replaced, and the crate that comes back
// gets its references back.
TEST_F(SyncApplyTest, ACrateWhoseFolderWasMissingForOneSyncGetsItsReferencesBack) {
  const fs::path set = music() / "Set";
  const fs::path away = dir_.path() / "away";
  struct Absence {
    const char* what;
    std::function<void()> take_away;
    std::function<void()> bring_back;
  };
  const std::vector<Absence> cases = {
      {"moved away and back", [&] { fs::rename(set, away); }, [&] { fs::rename(away, set); }},
      {"a file in its place for a while",
       [&] {
         fs::rename(set, away);
         write_file(set, "not a folder");
       },
       [&] {
         fs::remove(set);
         fs::rename(away, set);
       }},
  };
  const serato::TrackPaths track_paths = serato::TrackPaths::for_serato_folder(serato());
  const auto stored = [&](const fs::path& track) {
    return track_paths.stored_form(platform::path_to_utf8(track));
  };
  for (const Absence& c : cases) {
    fs::remove_all(music());
    fs::remove_all(serato());
    write_file(set / "own.mp3", "o");
    write_file(music() / "Other" / "extra.mp3", "e");
    fs::create_directories(serato());
    const std::string extra = platform::path_to_utf8(music() / "Other" / "extra.mp3");
    const std::vector<std::string> crate_tracks = {stored(set / "own.mp3"),
                                                   stored(music() / "Other" / "extra.mp3")};
    auto added = apply_crate_changes(
        recording_host(), ApplyCrateChangesRequest{request(), {}, {{extra, "Set.crate"}}});
    ASSERT_TRUE(added.ok()) << c.what << ": " << added.error();

    c.take_away();
    auto without = run_sync(recording_host(), request());
    ASSERT_TRUE(without.ok()) << c.what << ": " << without.error();
    EXPECT_EQ(without->removed, 1u) << c.what;
    const fs::path session = serato() / "Tavix" / "backups" /
                             platform::path_from_utf8(without->backup_session_id) / "Tavix";
    EXPECT_NE(testing::read_file(session / "crate_references.json").find("Set.crate"),
              std::string::npos)
        << c.what;
    EXPECT_NE(testing::read_file(session / "managed_crates.json").find("Set.crate"),
              std::string::npos)
        << c.what;

    c.bring_back();
    auto back = run_sync(recording_host(), request());
    ASSERT_TRUE(back.ok()) << c.what << ": " << back.error();
    auto crate = serato::read_crate(subcrates() / "Set.crate");
    ASSERT_TRUE(crate.ok()) << c.what;
    EXPECT_EQ(crate->tracks, crate_tracks) << c.what;
    auto references = serato::load_crate_references(serato());
    ASSERT_TRUE(references.ok());
    EXPECT_TRUE(references->references.contains("Set.crate")) << c.what;
  }
}

TEST_F(SyncApplyTest, ASyncWaitsForTheOneHoldingTheFolderThenGivesUpWithTheBusyText) {
  write_file(music() / "A" / "t.mp3", "t");
  fs::create_directories(serato());
  SyncHost host = recording_host();
  host.lock_wait = std::chrono::milliseconds(100);
  {
    auto held = lock_serato_folder(serato(), std::chrono::milliseconds(0));
    ASSERT_TRUE(held.ok() && held->is_held());
    for (auto attempt : {run_sync(host, request()),
                         apply_crate_changes(host, ApplyCrateChangesRequest{request(), {}, {}})}) {
      ASSERT_FALSE(attempt.ok());
      EXPECT_EQ(attempt.error(), kSyncBusyText);
    }
    EXPECT_FALSE(fs::exists(subcrates())) << "nothing was written while waiting";
  }
  auto result = run_sync(host, request());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->created, 1u);
}

}  // namespace
}  // namespace tavix::sync
