#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavix::platform {

// Paths meet text (requests, files, messages) only through these two, so that text is UTF-8 on
// every system. On Linux both keep the bytes as they are; on Windows they convert between UTF-8
// and the UTF-16 of the file system, each invalid sequence becoming U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tavix::platform
