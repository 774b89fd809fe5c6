#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavix::platform {

// Whether the path names one place whatever the working folder: on Linux it begins with "/";
// on Windows with a drive and a root ("C:\", "c:/") or a network share ("\\server\share"),
// which std::filesystem of mingw-w64 takes for a relative path.
bool is_absolute_path(const std::filesystem::path& path);

// The drive letter a path begins with, in upper case with its colon ("M:"), read from the path
// alone. Nothing for a path without one (a share, a relative path), and always on Linux, whose
// file systems have no letters.
std::optional<std::string> drive_letter_of(const std::filesystem::path& path);

}  // namespace tavix::platform
