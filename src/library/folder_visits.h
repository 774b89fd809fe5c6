#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavix::library {

// Which folder a path is on disk, whatever path leads to it.
struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  bool operator==(const FolderIdentity&) const = default;
};

struct FolderIdentityHash {
  std::size_t operator()(const FolderIdentity& identity) const {
    return std::hash<dev_t>()(identity.device) * 31 + std::hash<ino_t>()(identity.inode);
  }
};

// The real folders one walk of a tree has entered. Each folder is entered once, whatever
// path (link, bind mount) reaches it, so a web of links costs no more than the folders it
// links, and kernel file systems such as /proc and /sys are never walked into.
class FolderVisits {
 public:
  explicit FolderVisits(const std::vector<FolderIdentity>& skipped = {});

  // Whether the folder open at `dir_fd` may be walked; marks it entered when it may. A folder
  // that cannot be examined may be walked (its listing decides what it holds).
  bool enter(int dir_fd);

  // Takes over what `branch` entered beyond `start`, the state this walk had when a walk of
  // one branch was started from a copy of it. When this walk has since entered any of those
  // folders, the branch walk is not what this walk would have found: nothing changes and the
  // answer is false.
  bool merge_branch(const FolderVisits& start, const FolderVisits& branch);

  // Whether the walk's first folder has been examined.
  bool started() const { return root_device_.has_value(); }

 private:
  bool is_virtual_device(int dir_fd, dev_t device);

  std::unordered_set<FolderIdentity, FolderIdentityHash> entered_;
  std::optional<dev_t> root_device_;
  std::unordered_map<dev_t, bool> virtual_devices_;
};

// Whether the file system of the folder open at `dir_fd` is one of the kernel's own (proc,
// sysfs, devtmpfs, cgroup and the like) rather than one that holds files.
bool is_virtual_file_system(int dir_fd);

}  // namespace tavix::library
