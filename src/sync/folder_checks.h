#pragma once

#include <filesystem>

#include "base/result.h"

namespace tavix::sync {

// Both folders must be folders (links followed). Errors: "Unable to detect your media
// library. It doesn't exist.", then "Unable to detect your Serato library. It doesn't exist."
Status validate_sync_folders(const std::filesystem::path& music_folder,
                             const std::filesystem::path& serato_folder);

// The Serato folder's "Subcrates" folder.
std::filesystem::path subcrates_folder(const std::filesystem::path& serato_folder);

}  // namespace tavix::sync
