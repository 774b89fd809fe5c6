// The sync on a generated tree, against golden files: the preview, the Serato folder after a
// run, the run's progress events, and a second run that finds nothing to do.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "support/json_text.h"
#include "sync/sync_apply.h"
#include "sync/sync_fixture.h"
#include "sync/sync_plan.h"
#include "sync/sync_records_json.h"

namespace tavix::sync {
namespace {

using nlohmann::ordered_json;

// Keeps what a run passes to its callbacks, so that a test can look at it after the run has
// returned.
struct RecordingHost {
  std::vector<SyncProgress> progress;
  std::vector<SyncPreview> uploads;

  // The callbacks capture `this`, so the recorder must stay in place for as long as the host is in
  // use.
  SyncHost host() {
    return SyncHost{
        [this](const SyncProgress& p) { progress.push_back(p); },
        [this](SyncPreview plan, serato::TrackPaths) { uploads.push_back(std::move(plan)); }};
  }
  std::string progress_json() const {
    ordered_json events = ordered_json::array();
    // Each event is parsed back first, so that it nests in the array as JSON and not as a quoted
    // string.
    for (const SyncProgress& p : progress)
      events.push_back(testing::parsed(sync_progress_to_json(p)));
    return events.dump(2);
  }
};

class SyncGoldenTest : public ::testing::Test {
 protected:
  SyncRequest request() const {
    return SyncRequest{platform::path_to_utf8(fixture_.music()),
                       platform::path_to_utf8(fixture_.serato()), true};
  }
  testing::SyncFixture fixture_;
};

TEST_F(SyncGoldenTest, PreviewMatchesTheGoldenPlanAndWritesNothing) {
  // The snapshot holds write times as well as sizes, so a file rewritten with the same content can
  // show up too.
  const auto before = testing::tree_snapshot(fixture_.root());
  auto preview = plan_sync(fixture_.music(), fixture_.serato(), true);
  ASSERT_TRUE(preview.ok()) << preview.error();
  testing::expect_matches_golden(
      fixture_.masked(testing::parsed(sync_preview_to_json(*preview)).dump(2)), "preview.json");
  EXPECT_EQ(testing::tree_snapshot(fixture_.root()), before);

  // Planning again on the untouched tree must give an equal plan, which shows that the result does
  // not depend on the run.
  auto again = plan_sync(fixture_.music(), fixture_.serato(), true);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *preview);
  // The command's form gives each change's memory back as it goes; the text is the same.
  EXPECT_EQ(sync_preview_to_json(std::move(*again)).text(), sync_preview_to_json(*preview).text());
}

TEST_F(SyncGoldenTest, RunWritesTheGoldenSeratoFolderThenASecondRunChangesNothing) {
  RecordingHost first;
  auto result = run_sync(first.host(), request());
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string backup_id = result->backup_session_id;
  // The length of an id such as 20000101-000000: eight digits, a hyphen and six digits. The check
  // is fatal because masking does nothing with an empty id.
  ASSERT_EQ(backup_id.size(), 15u);

  testing::expect_matches_golden(
      testing::mask_backup_id(
          fixture_.masked(testing::parsed(sync_result_to_json(*result)).dump(2)), backup_id),
      "run_result.json");
  testing::expect_matches_golden(testing::serato_folder_dump(fixture_, backup_id),
                                 "run_serato_folder.json");
  testing::expect_matches_golden(fixture_.masked(first.progress_json()), "run_progress.json");
  // Fatal, since the test is about one upload per run.
  ASSERT_EQ(first.uploads.size(), 1u);

  // Looks at the identity of the files and not at their text, so that a file replaced by an equal
  // copy is noticed. A missing file fails the check and adds an empty identity, which keeps the
  // two lists the same length.
  const auto bookkeeping_identity = [&] {
    std::vector<platform::FileIdentity> identities;
    for (const char* name : {"managed_crates.json", "crate_references.json"}) {
      auto info = platform::info_at(fixture_.serato() / "Tavix" / platform::path_from_utf8(name));
      EXPECT_TRUE(static_cast<bool>(info)) << name;
      identities.push_back(info ? info->identity : platform::FileIdentity{});
    }
    return identities;
  };
  const auto written = bookkeeping_identity();

  RecordingHost second;
  auto again = run_sync(second.host(), request());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(second.progress.empty());
  // A run without changes reports no progress but still hands over its plan. The check also guards
  // the uploads[0] below.
  ASSERT_EQ(second.uploads.size(), 1u);
  for (const CrateChange& change : second.uploads[0].changes) {
    EXPECT_EQ(change.kind, CrateChangeKind::kUnchanged) << change.file_name;
  }
  // The counts are unsigned, so one comparison of their sum covers all four.
  EXPECT_EQ(again->created + again->updated + again->removed + again->adopted, 0u);
  EXPECT_EQ(again->unchanged, second.uploads[0].changes.size());
  // The second run still has a session id of its own, but no backup folder to report.
  EXPECT_EQ(again->backup_dir, std::nullopt);
  EXPECT_NE(again->backup_session_id, backup_id) << "a later run never shares a backup folder";
  EXPECT_EQ(bookkeeping_identity(), written) << "unchanged bookkeeping is not written again";
}

}  // namespace
}  // namespace tavix::sync
