#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mount_table.h"

namespace tavix::serato {

// Track paths between the disk and the form the crates of one Serato folder store them in.
// Serato looks for a crate's tracks from the root of the drive that holds its "_Serato_"
// folder, so when that folder lies on a mounted file system, a track on the same file system is
// stored relative to its mount point, without a leading "/". Any other track, and every track
// of a Serato folder on the root file system, keeps its whole path. Both forms then go through
// `normalize_crate_track_path`.
class TrackPaths {
 public:
  // For the crates of `serato_folder`, with the file systems mounted now; with an unreadable
  // mount table the folder counts as lying on the root file system.
  static TrackPaths for_serato_folder(const std::filesystem::path& serato_folder);
  // The same with the file systems of `mounts`; a folder that cannot be resolved counts as
  // lying on the root file system.
  TrackPaths(platform::MountTable mounts, const std::filesystem::path& serato_folder);

  // The stored form of a track's path on disk, its links resolved first. A relative path names
  // no place on this system and is only normalized.
  std::string stored_form(std::string_view disk_path) const;

  // Every path of the list in its stored form, in place; the tracks of one folder cost it one
  // resolution.
  void to_stored_forms(std::vector<std::string>& paths) const;

  // Where a stored track lies on disk: a whole path as it stands; a relative one below the root
  // of the Serato folder's drive, when a regular file is there; nothing when none is.
  std::optional<std::filesystem::path> disk_path(std::string_view stored) const;

  // What a crate edit records for a track on disk: its stored form when that is relative, so
  // the record holds wherever the drive is mounted next; else the path itself.
  std::string recorded_form(const std::string& disk_path) const;

 private:
  platform::MountTable mounts_;
  // The mount point of the file system that holds the Serato folder.
  std::string drive_root_;
};

}  // namespace tavix::serato
