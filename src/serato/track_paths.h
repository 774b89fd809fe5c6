#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mount_table.h"

namespace tavix::serato {

// Track paths between the disk and the form a crate stores them in. Serato looks for a crate's
// tracks from the root of the drive that holds its "_Serato_" folder, so a track on a mounted
// file system is stored relative to that file system's mount point, without a leading "/"; a
// track on the root file system keeps its whole path. Both forms then go through
// `normalize_crate_track_path`.
class TrackPaths {
 public:
  // The file systems mounted now; with an unreadable mount table every track counts as lying on
  // the root file system.
  static TrackPaths of_mounted_drives();
  explicit TrackPaths(platform::MountTable mounts) : mounts_(std::move(mounts)) {}

  // The stored form of a track's path on disk, its links resolved first. A relative path names
  // no place on this system and is only normalized.
  std::string stored_form(std::string_view disk_path) const;

  // Every path of the list in its stored form, in place; the tracks of one folder cost it one
  // resolution.
  void to_stored_forms(std::vector<std::string>& paths) const;

  // Where a stored track lies on disk: a whole path as it stands; a drive-relative one under
  // the mounted file system that holds a regular file there, the latest mounted first (a drive
  // plugged in comes after the system's own file systems); nothing when none does.
  std::optional<std::filesystem::path> disk_path(std::string_view stored) const;

  // What a crate-edit records for a track on disk: its stored form when the track lies on a
  // mounted drive, so the record holds wherever the drive is mounted next; else the path itself.
  std::string recorded_form(const std::string& disk_path) const;

 private:
  platform::MountTable mounts_;
};

}  // namespace tavix::serato
