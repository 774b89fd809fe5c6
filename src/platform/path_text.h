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

// The text that a name listed in `folder` is appended to for the text of its path: the folder
// and the separator operator/ puts after a folder that ends in a name. Scans build each entry's
// text from it, without a path object per entry.
inline std::string entry_prefix_utf8(const std::filesystem::path& folder) {
  std::string text = path_to_utf8(folder);
  if (folder.has_filename()) text += static_cast<char>(std::filesystem::path::preferred_separator);
  return text;
}

// The text of the path of `name`, listed in the folder whose entry_prefix_utf8 is `prefix`.
inline std::string entry_path_text(std::string_view prefix, std::string_view name) {
  std::string text;
  text.reserve(prefix.size() + name.size());
  text += prefix;
  text += name;
  return text;
}

}  // namespace tavix::platform
