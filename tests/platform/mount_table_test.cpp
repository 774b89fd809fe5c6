// The mount table: its lines as the kernel writes them, and the file system that holds a path.
#include "platform/mount_table.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/path_text.h"
#include "support/mounted_drive.h"

namespace tavix::platform {
namespace {

namespace fs = std::filesystem;

// Lines of a desktop's /proc/self/mountinfo: optional fields, a label with a blank and a
// backslash, kernel file systems, a line cut short, and a drive mounted over another.
constexpr std::string_view kMountInfo =
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:13 - proc proc rw\n"
    "30 28 259:3 / /home rw,relatime shared:2 - ext4 /dev/nvme0n1p3 rw\n"
    "612 28 8:17 / /media/dj/DJ\\040USB rw,nosuid,nodev,relatime shared:321 master:1 - exfat "
    "/dev/sdb1 rw,uid=1000\n"
    "613 28 8:33 / /media/dj/back\\134slash rw,relatime shared:322 - vfat /dev/sdc1 rw\n"
    "700 28 8:49 / /media/dj/DJ rw\n"
    "701 28 8:65 / /mnt/stack rw,relatime - ext4 /dev/sdd1 rw\n"
    "702 701 8:81 / /mnt/stack/inner rw,relatime - ext4 /dev/sde1 rw\n"
    "703 28 8:97 / /mnt/stack rw,relatime - ext4 /dev/sdf1 rw\n";

TEST(MountTable, ReadsEachLineOfTheKernelsTable) {
  const MountTable table = MountTable::parse(kMountInfo);
  const std::vector<std::string> expected = {
      "/sys",
      "/",
      "/proc",
      "/home",
      "/media/dj/DJ USB",
      "/media/dj/back\\slash",
      "/mnt/stack",
      "/mnt/stack/inner",
      "/mnt/stack",
  };
  EXPECT_EQ(table.mount_points(), expected);
}

TEST(MountTable, APathLiesOnTheLastMountedFileSystemAboveIt) {
  const MountTable table = MountTable::parse(kMountInfo);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/media/dj/DJ USB/Music/a.mp3", "/media/dj/DJ USB"},
      {"/media/dj/DJ USB", "/media/dj/DJ USB"},
      {"/media/dj/DJ USB2/a.mp3", "/"},
      {"/media/dj/DJ/a.mp3", "/"},  // its line was cut short
      {"/home/dj/Music/a.mp3", "/home"},
      {"/homework/a.mp3", "/"},
      {"/media/dj/back\\slash/a.mp3", "/media/dj/back\\slash"},
      // The later mount on /mnt/stack hides the one below it and what was mounted inside it.
      {"/mnt/stack/inner/a.mp3", "/mnt/stack"},
      {"/srv/a.mp3", "/"},
  };
  for (const auto& [path, mount_point] : cases) {
    EXPECT_EQ(table.mount_point_of(path), mount_point) << path;
  }
  EXPECT_EQ(MountTable().mount_point_of("/media/x/a.mp3"), "/");
}

TEST(MountTable, FindsTheMountedDriveOfAPathThroughItsLinks) {
  testing::MountedDrive drive("DJ USB");
  if (!drive.mounted()) GTEST_SKIP() << drive.skip_reason();
  std::ofstream(drive.root() / "a.mp3") << "x";
  fs::create_symlink(drive.root() / "a.mp3", drive.beside() / "link.mp3");

  auto table = MountTable::read();
  ASSERT_TRUE(table.ok()) << table.error();
  EXPECT_EQ(table->mount_point_holding(drive.beside() / "link.mp3"),
            platform::path_to_utf8(drive.root()));
  EXPECT_EQ(table->mount_point_holding(drive.root()), platform::path_to_utf8(drive.root()));
  EXPECT_NE(table->mount_point_holding(drive.beside()), platform::path_to_utf8(drive.root()));
  EXPECT_EQ(table->mount_point_holding(drive.beside() / "none"), std::nullopt);
}

}  // namespace
}  // namespace tavix::platform
