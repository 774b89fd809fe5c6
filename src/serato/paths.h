#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix::serato {

// The path as text for messages, with bytes that are not UTF-8 shown as U+FFFD.
std::string path_display_text(const std::filesystem::path& path);

// The folder a file of this path lives in; nothing for a root or an empty path. A bare file
// name lives in the empty path, the current folder.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path);

// Creates the folder and every missing ancestor; an existing folder is fine, and the empty
// path (the current folder) needs nothing.
Status create_folder_chain(const std::filesystem::path& folder);

}  // namespace tavix::serato
