#pragma once

#include <filesystem>
#include <optional>

namespace tavix::platform {

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; on
// Windows the roaming application data folder (%APPDATA% when it is an absolute path, else the
// known folder). None when neither can be had.
std::optional<std::filesystem::path> user_data_dir();

// The system's temporary folder ($TMPDIR or /tmp).
std::filesystem::path temp_dir();

}  // namespace tavix::platform
