#include "serato/backups.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "serato/scratch_folder.h"

namespace tavix::serato {
namespace {

using testing::folder_listing;

TEST(Backups, TimestampIsFifteenCharactersOfLocalTime) {
  EXPECT_TRUE(std::regex_match(backup_timestamp(), std::regex("[0-9]{8}-[0-9]{6}")));
}

TEST(Backups, SessionFolderIsUnderTavixBackups) {
  EXPECT_EQ(backup_session_dir("/music/_Serato_", "20240102-030405"),
            "/music/_Serato_/Tavix/backups/20240102-030405");
}

TEST(Backups, CopiesTheOldFileByteForByteUnderItsRelativePath) {
  testing::ScratchFolder serato;
  std::filesystem::create_directories(serato / "Subcrates");
  const std::string old_content("old\0crate\xFF", 10);
  testing::write_text(serato / "Subcrates" / "House%%Deep.crate", old_content);
  ASSERT_TRUE(backup_file(serato.path(), "20240102-030405", "Subcrates/House%%Deep.crate").ok());
  EXPECT_EQ(
      testing::read_text(serato / "Tavix/backups/20240102-030405/Subcrates/House%%Deep.crate"),
      old_content);
}

TEST(Backups, MissingSourceMakesNoCopyAndNoFolder) {
  testing::ScratchFolder serato;
  ASSERT_TRUE(backup_file(serato.path(), "20240102-030405", "Subcrates/New.crate").ok());
  EXPECT_TRUE(folder_listing(serato.path()).empty());
}

TEST(Backups, FolderInPlaceOfTheCrateFailsWithTheCopyText) {
  testing::ScratchFolder serato;
  std::filesystem::create_directories(serato / "Subcrates" / "Odd.crate");
  auto status = backup_file(serato.path(), "20240102-030405", "Subcrates/Odd.crate");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Is a directory (os error 21)");
}

TEST(Backups, RefusesRelativePathsThatLeaveTheSeratoFolder) {
  testing::ScratchFolder root;
  std::filesystem::create_directories(root / "serato" / "Subcrates");
  testing::write_text(root / "secret.txt", "private");
  for (const char* relative : {"Subcrates/../../secret.txt", "/etc/hostname", "", "Subcrates/.."}) {
    SCOPED_TRACE(relative);
    auto status = backup_file(root / "serato", "id", relative);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(
        status.error(),
        std::string("Refusing to back up a path outside the Serato folder: '") + relative + "'");
  }
  EXPECT_EQ(folder_listing(root / "serato"), (std::set<std::string>{"Subcrates"}));
}

TEST(Backups, ALaterRunInTheSameSecondGetsItsOwnFolder) {
  testing::ScratchFolder serato;
  const std::string second = "20240102-030405";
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
  EXPECT_EQ(testing::read_text(serato / "Tavix/backups" / second / "Subcrates/A.crate"),
            "first run");
  EXPECT_EQ(testing::read_text(serato / "Tavix/backups" / later / "Subcrates/A.crate"),
            "second run");

  std::filesystem::create_directories(serato / "Tavix/backups" / (second + "-3"));
  EXPECT_EQ(unused_backup_id(serato.path(), second), second + "-4");
}

}  // namespace
}  // namespace tavix::serato
