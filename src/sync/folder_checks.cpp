#include "sync/folder_checks.h"

#include <system_error>

namespace tavix::sync {

namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

Status validate_sync_folders(const std::filesystem::path& music_folder,
                             const std::filesystem::path& serato_folder) {
  if (!is_folder(music_folder)) {
    return make_error("Unable to detect your media library. It doesn't exist.");
  }
  if (!is_folder(serato_folder)) {
    return make_error("Unable to detect your Serato library. It doesn't exist.");
  }
  return {};
}

std::filesystem::path subcrates_folder(const std::filesystem::path& serato_folder) {
  return serato_folder / "Subcrates";
}

}  // namespace tavix::sync
