// Track paths between the disk and the crates of one Serato folder: relative to the drive that
// holds that folder, whole anywhere else, links resolved first, and found on that drive again.
#include "serato/track_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/path_text.h"
#include "serato/scratch_folder.h"
#include "support/links.h"
#include "support/mounted_drive.h"

namespace tavix::serato {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Folders that a made-up mount table names as two drives, a DJ's stick and its backup copy
// mounted after it, both holding "Music/House/a.mp3" and a "_Serato_" folder, beside a folder
// that the table leaves on the root file system.
class TrackPathsTest : public ::testing::Test {
 protected:
  TrackPathsTest() : base_(fs::canonical(scratch_.path())) {}
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Windows mounts a drive at a letter, never at a folder of another drive: a "
                    "track there is stored without its letter, whatever the mount table";
#endif
    touch(drive() / "Music" / "House" / "a.mp3");
    touch(drive() / "Music" / "House" / "b.mp3");
    touch(backup() / "Music" / "House" / "a.mp3");
    touch(local() / "c.mp3");
    for (const fs::path& root : {drive(), backup(), local()}) {
      fs::create_directories(root / "_Serato_");
    }
    for (auto why :
         {tavix::testing::make_link(drive() / "Music", base_ / "Linked", true),
          tavix::testing::make_link(drive() / "Music" / "House" / "a.mp3", local() / "to a.mp3"),
          tavix::testing::make_link(local() / "c.mp3", drive() / "Music" / "to c.mp3")}) {
      if (why) GTEST_SKIP() << *why;
    }
  }

  fs::path drive() const { return base_ / "DJ USB"; }
  fs::path backup() const { return base_ / "DJ USB backup"; }
  fs::path local() const { return base_ / "Local"; }
  // The track paths of the crates in the "_Serato_" folder of `root`.
  TrackPaths paths_for(const fs::path& root) const {
    return TrackPaths(platform::MountTable(
                          {"/", platform::path_to_utf8(drive()), platform::path_to_utf8(backup())}),
                      root / "_Serato_");
  }

  testing::ScratchFolder scratch_;
  fs::path base_;
};

TEST_F(TrackPathsTest, ATrackIsStoredBelowTheRootOfTheSeratoFoldersDrive) {
  struct Case {
    const char* what;
    std::string disk_path;
    std::string stored;
  };
  const std::string on_drive = "Music/House/a.mp3";
  const std::string on_backup =
      platform::path_to_utf8(backup() / platform::path_from_utf8(on_drive));
  const std::vector<Case> cases = {
      {"on the drive", platform::path_to_utf8(drive() / platform::path_from_utf8(on_drive)),
       on_drive},
      {"on the drive, gone", platform::path_to_utf8(drive() / "Music" / "House" / "gone.mp3"),
       "Music/House/gone.mp3"},
      {"through a folder link", platform::path_to_utf8(base_ / "Linked" / "House" / "a.mp3"),
       on_drive},
      {"through a file link", platform::path_to_utf8(local() / "to a.mp3"), on_drive},
      {"on the root file system", platform::path_to_utf8(local() / "c.mp3"),
       platform::path_to_utf8(local() / "c.mp3")},
      {"a link on the drive to the root file system",
       platform::path_to_utf8(drive() / "Music" / "to c.mp3"),
       platform::path_to_utf8(drive() / "Music" / "to c.mp3")},
      {"on another drive", on_backup, on_backup},
      {"already stored", on_drive, on_drive},
      {"a Windows path", "C:\\Music\\a.mp3", "Music/a.mp3"},
  };
  const TrackPaths track_paths = paths_for(drive());
  std::vector<std::string> listed;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(track_paths.stored_form(c.disk_path), c.stored) << c.what;
    listed.push_back(c.disk_path);
    expected.push_back(c.stored);
  }
  // A list resolves each folder once; a folder is never taken for the one before it.
  track_paths.to_stored_forms(listed);
  EXPECT_EQ(listed, expected);
}

TEST_F(TrackPathsTest, TheCratesOfAFolderOnTheRootFileSystemKeepWholePaths) {
  const TrackPaths track_paths = paths_for(local());
  for (const fs::path& track : {drive() / "Music" / "House" / "a.mp3", local() / "to a.mp3",
                                backup() / "Music" / "House" / "a.mp3"}) {
    EXPECT_EQ(track_paths.stored_form(platform::path_to_utf8(track)),
              platform::path_to_utf8(track));
  }
  EXPECT_EQ(paths_for(base_ / "Nowhere").stored_form(platform::path_to_utf8(drive() / "Music")),
            platform::path_to_utf8(drive() / "Music"));
}

// Both drives hold the same relative path: each crate finds the file on its own drive only.
TEST_F(TrackPathsTest, AStoredTrackIsFoundOnTheDriveOfItsSeratoFolder) {
  struct Case {
    const char* what;
    fs::path serato_root;
    std::string stored;
    std::optional<fs::path> disk_path;
  };
  const std::string a = "Music/House/a.mp3";
  const std::string whole = platform::path_to_utf8(local() / "c.mp3");
  const std::vector<Case> cases = {
      {"the drive's crate", drive(), a, drive() / platform::path_from_utf8(a)},
      {"the backup's crate", backup(), a, backup() / platform::path_from_utf8(a)},
      {"a track only on the other drive", backup(), "Music/House/b.mp3", std::nullopt},
      {"a whole path", drive(), whole, local() / "c.mp3"},
      // On the root file system a relative path lies below "/", never on a drive.
      {"a crate on the root file system", local(), a, std::nullopt},
      {"a crate on the root file system, below /", local(), whole.substr(1), local() / "c.mp3"},
      {"gone", drive(), "Music/House/gone.mp3", std::nullopt},
      {"a folder", drive(), "Music/House", std::nullopt},
      {"empty", drive(), "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths_for(c.serato_root).disk_path(c.stored), c.disk_path) << c.what;
  }
}

// The same through the real mount table, with a blank in the mount point as a drive's label
// often has.
TEST(TrackPathsOfMountedDrives, ATrackOnAMountedDriveIsStoredRelativeToIt) {
  tavix::testing::MountedDrive drive("DJ USB");
  if (!drive.mounted()) GTEST_SKIP() << drive.skip_reason();
  touch(drive.root() / "Music" / "a.mp3");
  touch(drive.beside() / "b.mp3");
  fs::create_directories(drive.root() / "_Serato_");

  const TrackPaths track_paths = TrackPaths::for_serato_folder(drive.root() / "_Serato_");
  EXPECT_EQ(track_paths.stored_form(platform::path_to_utf8(drive.root() / "Music" / "a.mp3")),
            "Music/a.mp3");
  EXPECT_EQ(track_paths.disk_path("Music/a.mp3"), drive.root() / "Music" / "a.mp3");
  const std::string beside = platform::path_to_utf8(drive.beside() / "b.mp3");
  EXPECT_EQ(track_paths.stored_form(beside), beside);
}

// A DJ's stick and its backup copy, mounted after it, hold the same music: the crates of each
// find their tracks on their own drive, never on the other.
TEST(TrackPathsOfMountedDrives, TwoDrivesWithTheSameTrackEachFindTheirOwn) {
  tavix::testing::MountedDrive stick("DJ USB");
  tavix::testing::MountedDrive backup("DJ USB backup");
  if (!stick.mounted()) GTEST_SKIP() << stick.skip_reason();
  if (!backup.mounted()) GTEST_SKIP() << backup.skip_reason();
  const std::string track = "Music/House/a.mp3";
  touch(stick.root() / platform::path_from_utf8(track), "stick");
  touch(backup.root() / platform::path_from_utf8(track), "backup");
  touch(backup.root() / "Music" / "House" / "only on the backup.mp3");
  fs::create_directories(stick.root() / "_Serato_");
  fs::create_directories(backup.root() / "_Serato_");

  const TrackPaths on_stick = TrackPaths::for_serato_folder(stick.root() / "_Serato_");
  const TrackPaths on_backup = TrackPaths::for_serato_folder(backup.root() / "_Serato_");
  EXPECT_EQ(on_stick.disk_path(track), stick.root() / platform::path_from_utf8(track));
  EXPECT_EQ(on_backup.disk_path(track), backup.root() / platform::path_from_utf8(track));
  EXPECT_EQ(on_stick.disk_path("Music/House/only on the backup.mp3"), std::nullopt);
  EXPECT_EQ(
      on_stick.stored_form(platform::path_to_utf8(stick.root() / platform::path_from_utf8(track))),
      track);
  EXPECT_EQ(
      on_stick.stored_form(platform::path_to_utf8(backup.root() / platform::path_from_utf8(track))),
      platform::path_to_utf8(backup.root() / platform::path_from_utf8(track)));
}

}  // namespace
}  // namespace tavix::serato
