#pragma once

#include <filesystem>

#include "base/result.h"

namespace tavix::sync {

// Both folders must be folders (links followed), on one drive (check_one_drive). Errors:
// "Unable to detect your media library. It doesn't exist.", then "Unable to detect your Serato
// library. It doesn't exist.", then check_one_drive's.
Status validate_sync_folders(const std::filesystem::path& music_folder,
                             const std::filesystem::path& serato_folder);

// Serato keeps a "_Serato_" folder on each drive and finds a drive's tracks only through that
// drive's own, while the crates store a track without its drive letter: the music folder must
// be on the Serato folder's drive where paths have letters (Windows). The error names both
// drives and the one whose "_Serato_" folder to choose.
Status check_one_drive(const std::filesystem::path& music_folder,
                       const std::filesystem::path& serato_folder);

// The Serato folder's "Subcrates" folder.
std::filesystem::path subcrates_folder(const std::filesystem::path& serato_folder);

}  // namespace tavix::sync
