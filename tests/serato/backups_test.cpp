/*
 * Tests the backups kept below Tavix/backups in a Serato folder. A run gets a session folder named
 * after its second, with a number added if that name is taken, and files are copied into it under
 * their path relative to the Serato folder. Two other parts go through the sessions afterwards:
 * the lookup of a crate's old references, and the sweep that deletes temporaries left by killed
 * runs. Several tests compare whole folder listings, so a stray file or folder fails them too.
 */
#include "serato/backups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/backed_up_references.h"
#include "serato/scratch_folder.h"

namespace tavix::serato {
namespace {

using testing::folder_listing;

TEST(Backups, TimestampIsFifteenCharactersOfLocalTime) {
  // regex_match must cover the whole text: 8 digits, a dash and 6 digits make the 15 characters.
  // The fixed width lets names such as 20240102-030405 sort by time as plain text.
  EXPECT_TRUE(std::regex_match(backup_timestamp(), std::regex("[0-9]{8}-[0-9]{6}")));
}

TEST(Backups, SessionFolderIsUnderTavixBackups) {
  EXPECT_EQ(backup_session_dir("/music/_Serato_", "20240102-030405"),
            "/music/_Serato_/Tavix/backups/20240102-030405");
}

// Sessions from the oldest to the newest; the newest that has a crate decides, one that does
// not read is passed over.
TEST(Backups, DroppedReferencesAreFoundInTheNewestSessionThatHasTheCrate) {
  testing::ScratchFolder serato;
  // From the newest back, A.crate is missing in 20240103, unreadable in 20240102-000000-2 and
  // found in 20240102-000000 as /new/a.mp3. B.crate is in none of these, so its search goes on to
  // 20240101-000000.
  const std::vector<std::pair<std::string, std::string>> sessions = {
      {"20240101-000000", R"({"references": {"A.crate": ["/old/a.mp3"], "B.crate": ["/b.mp3"]}})"},
      {"20240102-000000", R"({"references": {"A.crate": ["/new/a.mp3"]}})"},
      {"20240102-000000-2", "not json"},
      {"20240103-000000", R"({"references": {}})"},
  };
  for (const auto& [id, text] : sessions) {
    tavix::testing::write_file(serato / ("Tavix/backups/" + id + "/Tavix/crate_references.json"),
                               text);
  }
  // The newest session of all has no reference file, as after a run that backed up only crates. It
  // must not end the search.
  std::filesystem::create_directories(serato / "Tavix/backups/20240104-000000/Subcrates");

  BackedUpReferences backed_up(serato.path());
  EXPECT_EQ(backed_up.find("A.crate"), std::vector<std::string>{"/new/a.mp3"});
  EXPECT_EQ(backed_up.find("B.crate"), std::vector<std::string>{"/b.mp3"});
  EXPECT_EQ(backed_up.find("C.crate"), std::nullopt);
  // A Serato folder that does not exist counts as one without backups, not as an error.
  EXPECT_EQ(BackedUpReferences(serato / "missing").find("A.crate"), std::nullopt);
}

TEST(Backups, CopiesTheOldFileByteForByteUnderItsRelativePath) {
  testing::ScratchFolder serato;
  std::filesystem::create_directories(serato / "Subcrates");
  // The length is given because the text has a zero byte in it: 3 + 1 + 5 + 1 = 10 bytes. Without
  // it the string would end after "old", and the test would miss a copy that stops there.
  const std::string old_content("old\0crate\xFF", 10);
  testing::write_text(serato / "Subcrates" / "House%%Deep.crate", old_content);
  ASSERT_TRUE(backup_file(serato.path(), "20240102-030405", "Subcrates/House%%Deep.crate").ok());
  EXPECT_EQ(
      testing::read_text(serato / "Tavix/backups/20240102-030405/Subcrates/House%%Deep.crate"),
      old_content);
}

TEST(Backups, MissingSourceMakesNoCopyAndNoFolder) {
  testing::ScratchFolder serato;
  // A crate about to be written for the first time has nothing to save, so this is a success, and
  // not even the session folder is made.
  ASSERT_TRUE(backup_file(serato.path(), "20240102-030405", "Subcrates/New.crate").ok());
  EXPECT_TRUE(folder_listing(serato.path()).empty());
}

TEST(Backups, FolderInPlaceOfTheCrateFailsWithTheCopyText) {
  testing::ScratchFolder serato;
  // A folder of that name does exist, so it must not pass for the missing file that is quietly
  // accepted.
  std::filesystem::create_directories(serato / "Subcrates" / "Odd.crate");
  auto status = backup_file(serato.path(), "20240102-030405", "Subcrates/Odd.crate");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), platform::is_a_folder_error().text());
}

TEST(Backups, RefusesRelativePathsThatLeaveTheSeratoFolder) {
  testing::ScratchFolder root;
  std::filesystem::create_directories(root / "serato" / "Subcrates");
  testing::write_text(root / "secret.txt", "private");
  // The first path starts inside and climbs out, the second is absolute and would replace the base
  // when joined to it, the third names nothing, and the last leads back to the Serato folder
  // itself.
  for (const char* relative : {"Subcrates/../../secret.txt", "/etc/hostname", "", "Subcrates/.."}) {
    SCOPED_TRACE(relative);
    auto status = backup_file(root / "serato", "id", platform::path_from_utf8(relative));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(
        status.error(),
        std::string("Refusing to back up a path outside the Serato folder: '") + relative + "'");
  }
  // No Tavix folder was made either, so the path is refused before anything is created.
  EXPECT_EQ(folder_listing(root / "serato"), (std::set<std::string>{"Subcrates"}));
}

TEST(Backups, ALaterRunInTheSameSecondGetsItsOwnFolder) {
  testing::ScratchFolder serato;
  const std::string second = "20240102-030405";
  // Asking for an id does not reserve it. The same name is given again below, and it is taken only
  // once a backup has created its folder.
  EXPECT_EQ(unused_backup_id(serato.path(), second), second);

  std::filesystem::create_directories(serato / "Subcrates");
  testing::write_text(serato / "Subcrates" / "A.crate", "first run");
  ASSERT_TRUE(
      backup_file(serato.path(), unused_backup_id(serato.path(), second), "Subcrates/A.crate")
          .ok());

  testing::write_text(serato / "Subcrates" / "A.crate", "second run");
  const std::string later = unused_backup_id(serato.path(), second);
  EXPECT_EQ(later, second + "-2");
  ASSERT_TRUE(backup_file(serato.path(), later, "Subcrates/A.crate").ok());
  // Had both runs shared a folder, the second copy would have replaced the state from before the
  // first run.
  EXPECT_EQ(testing::read_text(serato / "Tavix/backups" / platform::path_from_utf8(second) /
                               "Subcrates/A.crate"),
            "first run");
  EXPECT_EQ(testing::read_text(serato / "Tavix/backups" / platform::path_from_utf8(later) /
                               "Subcrates/A.crate"),
            "second run");

  // An empty folder is enough to take a name. With the plain name, -2 and now -3 in use, the next
  // free one is -4.
  std::filesystem::create_directories(serato / "Tavix/backups" /
                                      platform::path_from_utf8(second + "-3"));
  EXPECT_EQ(unused_backup_id(serato.path(), second), second + "-4");
}

// A run killed before its commit leaves its temporary copies in its own backup folder, which
// no later run writes to: the next run sweeps the newest backup folders, leaving the backups
// themselves, other names and temporaries too young to be stale.
TEST(Backups, StaleTemporariesOfKilledRunsLeaveTheNewestBackupFolders) {
  testing::ScratchFolder serato;
  const auto backups = serato / "Tavix" / "backups";
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  // The time is set after the text is written, since writing would make the file new again. Files
  // that are not old keep the present time and stand for a run still at work.
  auto make = [&](const std::filesystem::path& path, bool is_old) {
    std::filesystem::create_directories(path.parent_path());
    testing::write_text(path, "x");
    if (is_old) std::filesystem::last_write_time(path, old);
  };
  // Older than every folder that the sweep looks at.
  const std::string oldest = "20200101-000000";
  make(backups / platform::path_from_utf8(oldest) / "Subcrates" / ".Old.crate.abc123.tavix-tmp",
       true);
  std::vector<std::string> ids;
  // Makes exactly as many sessions as the sweep looks at, so the oldest folder above falls just
  // outside. The zero padding keeps the names in order: i = 7 gives 20240102-030407.
  for (std::size_t i = 0; i < kSweptBackupFolders; ++i) {
    ids.push_back("20240102-0304" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    make(backups / platform::path_from_utf8(ids.back()) / "Subcrates" / ".A.crate.k1ll3d.tavix-tmp",
         true);
    make(backups / platform::path_from_utf8(ids.back()) / "Subcrates" / "A.crate", true);
  }
  const auto newest = backups / platform::path_from_utf8(ids.back());
  // The newest session gets three more cases: an old temporary directly in the session folder, one
  // too young to delete, and an old file that has the suffix but no leading dot.
  make(newest / ".neworder.pref.x1y2z3.tavix-tmp", true);
  make(newest / "Subcrates" / ".B.crate.fresh1.tavix-tmp", false);
  make(newest / "Subcrates" / "notes.tavix-tmp", true);

  remove_stale_backup_temporaries(serato.path());

  for (const std::string& id : ids) {
    EXPECT_FALSE(std::filesystem::exists(backups / platform::path_from_utf8(id) / "Subcrates" /
                                         ".A.crate.k1ll3d.tavix-tmp"))
        << id;
    // A.crate is as old as the temporary beside it, so age alone must not get a file deleted.
    EXPECT_TRUE(
        std::filesystem::exists(backups / platform::path_from_utf8(id) / "Subcrates" / "A.crate"))
        << id;
  }
  // The listing also shows that the .neworder.pref temporary is gone, so the sweep covers the
  // session folder itself as well as Subcrates.
  EXPECT_EQ(folder_listing(newest),
            (std::set<std::string>{"Subcrates", "Subcrates/.B.crate.fresh1.tavix-tmp",
                                   "Subcrates/A.crate", "Subcrates/notes.tavix-tmp"}));
  EXPECT_TRUE(std::filesystem::exists(backups / platform::path_from_utf8(oldest) / "Subcrates" /
                                      ".Old.crate.abc123.tavix-tmp"))
      << "only the newest folders are looked at";
}

}  // namespace
}  // namespace tavix::serato
