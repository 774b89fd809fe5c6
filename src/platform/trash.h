#pragma once

#include <optional>
#include <string>

namespace tavix::platform {

// Why a move to the trash failed; the item stays where it was.
struct TrashError {
  // True when the item's drive has no trash to take it (a file system without one, or a drive
  // without a recycle bin), so nothing was moved.
  bool has_no_trash = false;
  // "Move to trash failed: {path}: " and the system's words.
  std::string message;
};

// Moves the item at `path` (not following a final link) to the user's freedesktop trash,
// with its .trashinfo, on Windows to the recycle bin; nothing on success. Never deletes
// outright, not even on a drive without a trash.
std::optional<TrashError> move_to_trash(const std::string& path);

}  // namespace tavix::platform
