#pragma once

#include <filesystem>

namespace tavix::platform {

// Whether the path names one place whatever the working folder: on Linux it begins with "/";
// on Windows with a drive and a root ("C:\", "c:/") or a network share ("\\server\share"),
// which std::filesystem of mingw-w64 takes for a relative path.
bool is_absolute_path(const std::filesystem::path& path);

}  // namespace tavix::platform
