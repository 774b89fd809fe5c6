#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavix::platform {

// The mount points of the file systems mounted for this process, in the order its mount table
// lists them.
class MountTable {
 public:
  // The process's own table; an error text when it cannot be read.
  static Result<MountTable> read();
  // The mount points of a table in the format of /proc/self/mountinfo; lines that do not parse
  // are left out.
  static MountTable parse(std::string_view mountinfo);

  MountTable() = default;
  explicit MountTable(std::vector<std::string> mount_points)
      : mount_points_(std::move(mount_points)) {}

  // The mount point of the file system that holds `real_path`, an absolute path whose links
  // are resolved: of the mount points that are the path or one of its folders, the one listed
  // last, since a later mount hides what it is mounted over. "/" when none is.
  std::string_view mount_point_of(std::string_view real_path) const;

  // The same for any path, its links resolved first; nothing when the path cannot be resolved.
  std::optional<std::string> mount_point_holding(const std::filesystem::path& path) const;

  const std::vector<std::string>& mount_points() const { return mount_points_; }

 private:
  std::vector<std::string> mount_points_;
};

}  // namespace tavix::platform
