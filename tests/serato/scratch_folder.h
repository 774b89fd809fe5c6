/*
 * Gives tests a temporary folder and helpers to fill it, read it and list it. Files are opened in
 * binary mode, so the bytes compared are the bytes on disk on every platform. Paths taken from a
 * ScratchFolder are useful only while that object lives.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/path_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::serato::testing {

// A fresh folder under the system temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  const std::filesystem::path& path() const { return folder_.path(); }
  // Takes UTF-8, so names such as "Música" do not depend on the system's narrow encoding.
  std::filesystem::path operator/(std::string_view name) const {
    return path() / platform::path_from_utf8(name);
  }

 private:
  tavix::testing::TempDir folder_;
};

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty result, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // Replaces existing content, but does not create missing parent folders.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Every path below the folder, relative to it, to see what a call left behind.
inline std::set<std::string> folder_listing(const std::filesystem::path& folder) {
  // Folders are listed as well as files, and the set removes the unspecified order of the
  // directory walk.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.insert(tavix::testing::relative_text(entry.path(), folder));
  }
  return names;
}

}  // namespace tavix::serato::testing
