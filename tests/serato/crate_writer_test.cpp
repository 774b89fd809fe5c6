/*
 * Runs the crate writer in real scratch folders and checks both its status and what is on disk
 * afterwards. Written crates are compared as raw bytes or parsed again with read_crate, and the
 * folder listing shows whether a temporary file stayed behind. The failure tests pin down two
 * different outcomes: content that does not validate leaves the old target and no temporary file,
 * while a failed rename keeps the finished temporary file.
 */
#include "serato/crate_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/crate_bytes.h"
#include "serato/crate_reader.h"
#include "serato/scratch_folder.h"
#include "support/error_texts.h"

namespace tavix::serato {
namespace {

using testing::folder_listing;

// The text after the target path in the error. It begins with the quote that closes the path, so
// the test joins it to a prefix that opens one.
constexpr const char* kValidationFailure = "': generated file did not read back correctly";

TEST(WriteCrateFile, EmptyListGivesTheDefaultCrateAndNoTemporaryFile) {
  testing::ScratchFolder folder;
  // "Subcrates" does not exist yet, so this also shows that the writer creates the parent folder.
  const auto target = folder / "Subcrates" / "A%%B.crate";
  ASSERT_TRUE(write_crate_file(target, {}).ok());
  EXPECT_EQ(testing::read_bytes(target), testing::default_crate_bytes());
  EXPECT_EQ(folder_listing(folder.path()),
            (std::set<std::string>{"Subcrates", "Subcrates/A%%B.crate"}));
}

TEST(WriteCrateFile, ReplacesAForeignCrateWithDefaultsAndExactlyTheTracks) {
  testing::ScratchFolder folder;
  const auto target = folder / "House.crate";
  // The old crate differs in version, sorting, columns and tracks. None of it may show up in the
  // result, since a write replaces the crate and does not merge with it.
  testing::write_bytes(target, testing::concat({testing::crate_header("1.0/"),
                                                testing::sort_record("bpm", {0, 0, 0, 1, 1}),
                                                testing::column_record("bpm"),
                                                testing::track_record(testing::wide("old.mp3"))}));
  // A temporary file that a killed write left a while ago is removed.
  testing::write_text(folder / ".House.crate.k1ll3d.tavix-tmp", "leftover");
  // Age marks a temporary file as abandoned, so the new leftover is dated five minutes back.
  std::filesystem::last_write_time(
      folder / ".House.crate.k1ll3d.tavix-tmp",
      std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
  const std::vector<std::string> tracks = {"Music/a.mp3", "Música/b.mp3"};
  ASSERT_TRUE(write_crate_file(target, tracks).ok());
  auto crate = read_crate(target);
  ASSERT_TRUE(crate.ok()) << crate.error();
  EXPECT_EQ(crate->version(), "81.0");
  EXPECT_EQ(crate->sort_column, "song");
  EXPECT_EQ(crate->sort_reverse, 256u);
  EXPECT_EQ(crate->columns, (std::vector<std::string>{"song", "artist", "album", "length"}));
  EXPECT_EQ(crate->tracks, tracks);
  EXPECT_EQ(folder_listing(folder.path()), (std::set<std::string>{"House.crate"}));
}

TEST(WriteCrateFile, RefusesTracksThatDoNotReadBackAndKeepsTheTarget) {
  // Both paths begin with a drive letter, so the track list that is read back is not the one
  // given.
  for (const char* track : {"C:\\Music\\a.mp3", "C:/"}) {
    SCOPED_TRACE(track);
    testing::ScratchFolder folder;
    const auto target = folder / "Keep.crate";
    testing::write_text(target, "old content");
    auto status = write_crate_file(target, {track});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(),
              "Validation failed writing '" + platform::path_to_utf8(target) + kValidationFailure);
    EXPECT_EQ(testing::read_text(target), "old content");
    EXPECT_EQ(folder_listing(folder.path()), (std::set<std::string>{"Keep.crate"}));
  }
}

TEST(WriteCrateFile, ReportsPathAndFolderFailures) {
  // The standard library gives "/" as the parent of "/", so an empty parent_path() would not
  // reveal this case.
  auto no_parent = write_crate_file("/", {});
  ASSERT_FALSE(no_parent.ok());
  EXPECT_EQ(no_parent.error(), "Crate path has no parent directory");

  testing::ScratchFolder folder;
  // A regular file stands where the parent folder would have to be created.
  testing::write_text(folder / "file", "");
  auto blocked = write_crate_file(folder / "file" / "x.crate", {});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), tavix::testing::already_exists_text());
}

TEST(WriteCrateFile, FailedRenameLeavesTheCompleteTemporaryFile) {
  testing::ScratchFolder folder;
  const auto target = folder / "Busy.crate";
  // A file cannot be renamed over a folder, so the write fails at its last step.
  std::filesystem::create_directories(target / "inside");
  auto status = write_crate_file(target, {"a.mp3"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), platform::is_a_folder_error().text());
  const auto names = folder_listing(folder.path());
  // The middle of the temporary name varies, so the search relies on its fixed start and end.
  const auto temporary = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return name.starts_with(".Busy.crate.") && name.ends_with(".tavix-tmp");
  });
  ASSERT_NE(temporary, names.end());
  auto left = read_crate(folder / *temporary);
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_EQ(left->tracks, (std::vector<std::string>{"a.mp3"}));
}

}  // namespace
}  // namespace tavix::serato
