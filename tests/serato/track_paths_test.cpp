// Track paths between the disk and a crate: relative to the drive that holds them, whole on the
// root file system, links resolved first, and found on disk again.
#include "serato/track_paths.h"

#include <gtest/gtest.h>

#include <fstream>

#include "serato/scratch_folder.h"
#include "support/mounted_drive.h"

namespace tavix::serato {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A folder that a made-up mount table names as a drive mounted there, beside folders that the
// table leaves on the root file system.
class TrackPathsTest : public ::testing::Test {
 protected:
  TrackPathsTest() : base_(fs::canonical(scratch_.path())) {
    touch(drive() / "Music" / "House" / "a.mp3");
    touch(drive() / "Music" / "House" / "b.mp3");
    touch(local() / "c.mp3");
    fs::create_directory_symlink(drive() / "Music", base_ / "Linked");
    fs::create_symlink(drive() / "Music" / "House" / "a.mp3", local() / "to a.mp3");
    fs::create_symlink(local() / "c.mp3", drive() / "Music" / "to c.mp3");
  }

  fs::path drive() const { return base_ / "DJ USB"; }
  fs::path local() const { return base_ / "Local"; }
  TrackPaths paths() const {
    return TrackPaths(platform::MountTable({{"/", true}, {drive().string(), true}}));
  }

  testing::ScratchFolder scratch_;
  fs::path base_;
};

TEST_F(TrackPathsTest, ATrackIsStoredBelowTheMountPointOfTheFileSystemThatHoldsIt) {
  struct Case {
    const char* what;
    std::string disk_path;
    std::string stored;
  };
  const std::string on_drive = "Music/House/a.mp3";
  const std::vector<Case> cases = {
      {"on the drive", (drive() / on_drive).string(), on_drive},
      {"on the drive, gone", (drive() / "Music" / "House" / "gone.mp3").string(),
       "Music/House/gone.mp3"},
      {"through a folder link", (base_ / "Linked" / "House" / "a.mp3").string(), on_drive},
      {"through a file link", (local() / "to a.mp3").string(), on_drive},
      {"on the root file system", (local() / "c.mp3").string(), (local() / "c.mp3").string()},
      {"a link on the drive to the root file system", (drive() / "Music" / "to c.mp3").string(),
       (drive() / "Music" / "to c.mp3").string()},
      {"already stored", on_drive, on_drive},
      {"a Windows path", "C:\\Music\\a.mp3", "Music/a.mp3"},
  };
  const TrackPaths track_paths = paths();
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

TEST_F(TrackPathsTest, AStoredTrackIsFoundOnTheDriveThatHoldsIt) {
  TrackPaths track_paths = paths();
  EXPECT_EQ(track_paths.disk_path("Music/House/a.mp3"), drive() / "Music" / "House" / "a.mp3");
  EXPECT_EQ(track_paths.disk_path("Music/House/b.mp3"), drive() / "Music" / "House" / "b.mp3");
  EXPECT_EQ(track_paths.disk_path((local() / "c.mp3").string()), local() / "c.mp3");
  for (const char* nowhere : {"Music/House/gone.mp3", "Music/House", ""}) {
    EXPECT_EQ(track_paths.disk_path(nowhere), std::nullopt) << nowhere;
  }
}

// The same through the real mount table, with a blank in the mount point as a drive's label
// often has.
TEST(TrackPathsOfMountedDrives, ATrackOnAMountedDriveIsStoredRelativeToIt) {
  tavix::testing::MountedDrive drive("DJ USB");
  if (!drive.mounted()) GTEST_SKIP() << drive.skip_reason();
  touch(drive.root() / "Music" / "a.mp3");
  touch(drive.beside() / "b.mp3");

  TrackPaths track_paths = TrackPaths::of_mounted_drives();
  EXPECT_EQ(track_paths.stored_form((drive.root() / "Music" / "a.mp3").string()), "Music/a.mp3");
  EXPECT_EQ(track_paths.disk_path("Music/a.mp3"), drive.root() / "Music" / "a.mp3");
  const std::string beside = (drive.beside() / "b.mp3").string();
  if (platform::MountTable::read()->mount_point_of(fs::canonical(beside).string()) == "/") {
    EXPECT_EQ(track_paths.stored_form(beside), beside);
  }
}

}  // namespace
}  // namespace tavix::serato
