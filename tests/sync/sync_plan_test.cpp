// How the plan classifies one folder's crate, and its folder checks.
#include "sync/sync_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "platform/path_text.h"
#include "serato/crate_encoder.h"
#include "serato/track_paths.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// Works on one folder, Set, and its crate, with the Serato folder beside the music folder. The
// helpers each change one part of the state on disk, and plan_set() plans afresh from whatever is
// there, so a test can step through situations on one tree.
class SyncPlanTest : public ::testing::Test {
 protected:
  fs::path music() const { return dir_.path() / "music"; }
  fs::path serato() const { return dir_.path() / "_Serato_"; }
  // A track of the folder in the form its crate stores it.
  std::string track(const char* name) const {
    return stored(music() / "Set" / platform::path_from_utf8(name));
  }
  // Expected tracks go through the same conversion that crates use, so the tests hold on systems
  // that store paths differently.
  std::string stored(const fs::path& path) const {
    return serato::TrackPaths::for_serato_folder(serato()).stored_form(
        platform::path_to_utf8(path));
  }
  // Makes Set.crate a managed crate by replacing the whole list. The plan is expected to accept
  // the file without a schema_version.
  void manage_set() const {
    write_file(serato() / "Tavix" / "managed_crates.json",
               R"({"managed_crates": {"Set.crate": {"source_path": ["Set"]}}})");
  }
  // Replaces the crate file and leaves the managed list alone, so the file and its record can be
  // varied separately.
  void write_set_crate(std::vector<std::string> tracks) const {
    serato::SeratoCrate crate;
    crate.tracks = std::move(tracks);
    fs::create_directories(serato() / "Subcrates");
    ASSERT_TRUE(serato::write_crate(crate, serato() / "Subcrates" / "Set.crate").ok());
  }
  // If the plan has no entry for Set.crate, the failure is recorded and a default change returned,
  // so the caller's own checks still run.
  CrateChange plan_set() const {
    auto plan = plan_sync(music(), serato(), true);
    EXPECT_TRUE(plan.ok()) << plan.error();
    for (const CrateChange& change : plan->changes) {
      if (change.file_name == "Set.crate") return change;
    }
    ADD_FAILURE() << "no change for Set.crate";
    return {};
  }
  testing::TempDir dir_;
};

// The steps share one tree and each starts from the state the step before left, so their order
// matters.
TEST_F(SyncPlanTest, EachSituationGetsItsKind) {
  write_file(music() / "Set" / "a.mp3", "");
  write_file(music() / "Set" / "b.mp3", "");
  fs::create_directories(serato());
  const std::vector<std::string> both = {track("a.mp3"), track("b.mp3")};

  EXPECT_EQ(plan_set().kind, CrateChangeKind::kNew) << "neither managed nor on disk";

  write_set_crate(both);
  EXPECT_EQ(plan_set().kind, CrateChangeKind::kAdoptedExisting) << "a foreign crate, same tracks";

  // The file is the same as in the step before; only the managed record turns adoption into no
  // change.
  manage_set();
  EXPECT_EQ(plan_set().kind, CrateChangeKind::kUnchanged);

  // The same two tracks the other way round: the order counts as a change, yet no track counts as
  // added.
  write_set_crate({track("b.mp3"), track("a.mp3")});
  CrateChange reordered = plan_set();
  EXPECT_EQ(reordered.kind, CrateChangeKind::kUpdated);
  EXPECT_TRUE(reordered.order_changed);
  EXPECT_TRUE(reordered.added_tracks.empty());

  // With no tracks readable, the crate counts as empty before the sync, so both tracks appear as
  // added.
  write_file(serato() / "Subcrates" / "Set.crate", "not a crate");
  CrateChange unreadable = plan_set();
  EXPECT_EQ(unreadable.kind, CrateChangeKind::kUpdated);
  EXPECT_TRUE(unreadable.tracks_before.empty());
  EXPECT_EQ(unreadable.added_tracks, both);

  // The managed record stays, so this differs from the first step, where the crate had neither a
  // record nor a file.
  fs::remove(serato() / "Subcrates" / "Set.crate");
  EXPECT_EQ(plan_set().added_tracks, both) << "a managed crate whose file has gone";
}

// The plan first compares a crate file with the bytes it would write; a file that differs
// only outside its tracks is still read for them.
TEST_F(SyncPlanTest, ACrateIsComparedByItsBytesThenByItsTracks) {
  write_file(music() / "Set" / "a.mp3", "");
  write_file(music() / "Set" / "b.mp3", "");
  manage_set();
  const std::vector<std::string> both = {track("a.mp3"), track("b.mp3")};
  const fs::path file = serato() / "Subcrates" / "Set.crate";

  write_set_crate(both);
  EXPECT_TRUE(crate_file_holds(file, both));
  // The order of the tracks is part of the bytes, so the same set in another order does not match.
  EXPECT_FALSE(crate_file_holds(file, {track("b.mp3"), track("a.mp3")}));
  EXPECT_FALSE(crate_file_holds(file, {track("a.mp3")}));
  EXPECT_FALSE(crate_file_holds(serato() / "Subcrates" / "None.crate", both));
  CrateChange same = plan_set();
  EXPECT_EQ(same.kind, CrateChangeKind::kUnchanged);
  // The earlier tracks are filled in even when the bytes already match.
  EXPECT_EQ(same.tracks_before, both);

  serato::SeratoCrate customised;
  customised.tracks = both;
  // Other columns change the bytes but not the tracks, so the byte comparison fails and the plan
  // has to read the crate.
  customised.columns = {"song", "bpm"};
  ASSERT_TRUE(serato::write_crate(customised, file).ok());
  EXPECT_FALSE(crate_file_holds(file, both));
  CrateChange read_back = plan_set();
  EXPECT_EQ(read_back.kind, CrateChangeKind::kUnchanged) << "same tracks, other columns";
  EXPECT_EQ(read_back.tracks_before, both);
}

// What stands at the crate's path but is not its bytes: never waited on, never taken as
// holding the tracks; only a regular file counts as there.
TEST_F(SyncPlanTest, OnlyARegularFileWithExactlyTheBytesHoldsTheTracks) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs";
#endif
  write_file(music() / "Set" / "a.mp3", "");
  manage_set();
  const std::vector<std::string> tracks = {track("a.mp3")};
  const fs::path file = serato() / "Subcrates" / "Set.crate";
  // The bytes the sync itself would write for this track; the cases below vary what stands around
  // them.
  auto exact = serato::encode_default_crate(tracks);
  ASSERT_TRUE(exact.ok());
  // `tracks_before` also carries the verdict: 1 means the path holds the track and the crate is
  // unchanged, 0 means it counts as empty and is updated.
  struct Case {
    const char* what;
    std::function<void()> make;
    std::size_t tracks_before;
  };
  // Opening a FIFO for reading normally blocks until a writer appears, so a plan that simply
  // opened the path would hang in the first case. The link is followed, and its target is a
  // regular file with the right bytes.
  const std::vector<Case> cases = {
      {"a FIFO", [&] { ASSERT_TRUE(testing::make_fifo(file)); }, 0},
      {"a folder", [&] { fs::create_directories(file); }, 0},
      {"one byte more", [&] { write_file(file, std::string(exact->begin(), exact->end()) + "x"); },
       0},
      {"a link to the exact bytes",
       [&] {
         // The target lies outside Subcrates, so clearing that folder removes only the link.
         write_file(dir_.path() / "elsewhere.crate", std::string(exact->begin(), exact->end()));
         fs::create_symlink(dir_.path() / "elsewhere.crate", file);
       },
       1},
  };
  for (const Case& c : cases) {
    // Each case needs the crate's path free, whatever kind of entry the case before put there.
    fs::remove_all(serato() / "Subcrates");
    fs::create_directories(serato() / "Subcrates");
    c.make();
    EXPECT_EQ(crate_file_holds(file, tracks), c.tracks_before == 1) << c.what;
    CrateChange change = plan_set();
    EXPECT_EQ(change.tracks_before.size(), c.tracks_before) << c.what;
    EXPECT_EQ(change.kind,
              c.tracks_before == 1 ? CrateChangeKind::kUnchanged : CrateChangeKind::kUpdated)
        << c.what;
  }
}

TEST_F(SyncPlanTest, ReferencesEqualToOwnTracksAreNoExtras) {
  write_file(music() / "Set" / "a.mp3", "");
  // Lies outside the music folder, so only the reference can bring it into the crate.
  write_file(dir_.path() / "other" / "x.mp3", "");
  const auto quoted = [](const std::string& text) { return nlohmann::json(text).dump(); };
  // One reference is in stored form and the other a full path. The first equals the folder's own
  // a.mp3 and is dropped; the second is converted to stored form and comes after the folder's own
  // tracks.
  write_file(serato() / "Tavix" / "crate_references.json",
             R"({"references": {"Set.crate": [)" + quoted(track("a.mp3")) + ", " +
                 quoted(platform::path_to_utf8(dir_.path() / "other" / "x.mp3")) + "]}}");
  CrateChange change = plan_set();
  EXPECT_EQ(change.extra_tracks, std::vector<std::string>{stored(dir_.path() / "other/x.mp3")});
  EXPECT_EQ(change.tracks_after,
            (std::vector<std::string>{track("a.mp3"), stored(dir_.path() / "other/x.mp3")}));
}

TEST_F(SyncPlanTest, FolderChecksComeFirst) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::string error;
  };
  // The setups add up and are not undone: each one meets the check that failed in the case before
  // and runs into the next. First nothing exists, then the music folder, then the Serato folder
  // with an unsupported file, then a track with an empty bookkeeping file. Reordering the cases
  // would change which error comes first.
  const std::vector<Case> cases = {
      {"no music folder", [] {}, "Unable to detect your media library. It doesn't exist."},
      {"no Serato folder", [this] { fs::create_directories(music() / "Empty"); },
       "Unable to detect your Serato library. It doesn't exist."},
      {"no supported file anywhere",
       [this] {
         write_file(music() / "Empty" / "notes.txt", "");
         fs::create_directories(serato());
       },
       "Unable to find any supported files in your media library directory."},
      {"a damaged bookkeeping file",
       [this] {
         write_file(music() / "a.mp3", "");
         // An empty file is a parse error here and not an empty list.
         write_file(serato() / "Tavix" / "managed_crates.json", "");
       },
       "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    c.setup();
    auto plan = plan_sync(music(), serato(), true);
    // Fatal, because the later cases build on the state of this one.
    ASSERT_FALSE(plan.ok()) << c.what;
    EXPECT_EQ(plan.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace tavix::sync
