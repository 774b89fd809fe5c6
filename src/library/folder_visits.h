#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"

namespace tavix::library {

// Which folder a path is on disk, whatever path leads to it.
using FolderIdentity = platform::FileIdentity;
using FolderIdentityHash = platform::FileIdentityHash;

// The real folders one walk of a tree has entered. Each folder is entered once, whatever
// path (link, bind mount) reaches it, so a web of links costs no more than the folders it
// links, and kernel file systems such as /proc and /sys are never walked into.
class FolderVisits {
 public:
  explicit FolderVisits(const std::vector<FolderIdentity>& skipped = {});

  // Whether the open folder may be walked; marks it entered when it may. A folder that cannot
  // be examined may be walked (its listing decides what it holds).
  bool enter(const platform::Folder& folder);

  // Takes over what `branch` entered beyond `start`, the state this walk had when a walk of
  // one branch was started from a copy of it. When this walk has since entered any of those
  // folders, the branch walk is not what this walk would have found: nothing changes and the
  // answer is false.
  bool merge_branch(const FolderVisits& start, const FolderVisits& branch);

  // Whether the walk's first folder has been examined.
  bool started() const { return root_device_.has_value(); }

 private:
  bool is_virtual_device(const platform::Folder& folder, std::uint64_t device);

  std::unordered_set<FolderIdentity, FolderIdentityHash> entered_;
  std::optional<std::uint64_t> root_device_;
  std::unordered_map<std::uint64_t, bool> virtual_devices_;
};

}  // namespace tavix::library
