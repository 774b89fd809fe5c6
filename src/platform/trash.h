#pragma once

#include <string>

#include "base/result.h"

namespace tavix::platform {

// Moves the item at `path` (not following a final link) to the user's freedesktop trash,
// with its .trashinfo. Fails, never deleting outright, when the file system has no trash.
Status move_to_trash(const std::string& path);

}  // namespace tavix::platform
