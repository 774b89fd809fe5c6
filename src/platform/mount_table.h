#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace tavix::platform {

// One file system the process sees: where it is mounted and whether it holds files (not one of
// the kernel's own such as proc, sysfs or cgroup).
struct MountEntry {
  std::string mount_point;
  bool holds_files = true;

  bool operator==(const MountEntry&) const = default;
};

// The file systems mounted for this process, in the order its mount table lists them.
class MountTable {
 public:
  // The process's own table; an error text when it cannot be read.
  static Result<MountTable> read();
  // The entries of a table in the format of /proc/self/mountinfo; lines that do not parse are
  // left out.
  static MountTable parse(std::string_view mountinfo);

  MountTable() = default;
  explicit MountTable(std::vector<MountEntry> entries) : entries_(std::move(entries)) {}

  // The mount point of the file system that holds `real_path`, an absolute path whose links
  // are resolved: of the mount points that are the path or one of its folders, the one listed
  // last, since a later mount hides what it is mounted over. "/" when none is.
  std::string_view mount_point_of(std::string_view real_path) const;

  const std::vector<MountEntry>& entries() const { return entries_; }

 private:
  std::vector<MountEntry> entries_;
};

// The mount point of the file system that holds `path`, its links resolved first; nothing when
// the path or the mount table cannot be read.
std::optional<std::filesystem::path> mount_point_of(const std::filesystem::path& path);

}  // namespace tavix::platform
