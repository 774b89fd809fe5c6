#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tavix::testing {

// Makes `link` a symbolic link to `target` (a folder link when `to_folder`), or says why this
// system made none: Windows lets only some users make links, and Wine none at all. A test of
// links skips with the reason: `if (auto why = make_link(...)) GTEST_SKIP() << *why;`.
inline std::optional<std::string> make_link(const std::filesystem::path& target,
                                            const std::filesystem::path& link,
                                            bool to_folder = false) {
  std::error_code error;
  if (to_folder) {
    std::filesystem::create_directory_symlink(target, link, error);
  } else {
    std::filesystem::create_symlink(target, link, error);
  }
  if (!error) return std::nullopt;
  return "this system made no link here (" + error.message() + ")";
}

}  // namespace tavix::testing
