#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/path_text.h"

namespace tavix::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Where `path` lies below `folder`, with "/" between the names on every system, so that
// expected listings read the same everywhere.
inline std::string relative_text(const std::filesystem::path& path,
                                 const std::filesystem::path& folder) {
  std::string text;
  for (const auto& name : std::filesystem::relative(path, folder)) {
    if (!text.empty()) text += '/';
    text += platform::path_to_utf8(name);
  }
  return text;
}

// Whether names that differ only in letter case lead to one entry of `folder`, as they do on
// Windows: a probe file there tells.
inline bool folds_letter_case(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "tavix-case-probe";
  write_file(probe, "");
  std::error_code error;
  const bool folds = std::filesystem::exists(folder / "TAVIX-CASE-PROBE", error);
  std::filesystem::remove(probe, error);
  return folds;
}

// Makes a FIFO at `path`; false where the system has none (Windows: tests skip there first).
inline bool make_fifo(const std::filesystem::path& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

}  // namespace tavix::testing
