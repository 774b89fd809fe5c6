// Which mount point holds a resolved path, with Windows drive roots among the mount points.
#include <gtest/gtest.h>

#include "platform/mount_table.h"

namespace tavix::platform {
namespace {

TEST(MountPointTest, ADriveRootHoldsEverythingBelowIt) {
  const MountTable table({"/", "C:/", "D:/", "D:/Mounted"});
  struct Case {
    const char* path;
    const char* mount_point;
  };
  for (const Case& c : {
           Case{"C:/Users/dj/Músicas/Ação.mp3", "C:/"},
           Case{"C:/", "C:/"},
           Case{"D:/Mounted/set.mp3", "D:/Mounted"},
           Case{"D:/MountedNot/set.mp3", "D:/"},
           Case{"E:/elsewhere.mp3", "/"},
           Case{"/home/dj/a.mp3", "/"},
       }) {
    EXPECT_EQ(table.mount_point_of(c.path), c.mount_point) << c.path;
  }
}

}  // namespace
}  // namespace tavix::platform
