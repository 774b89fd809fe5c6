#include "serato/paths.h"

#include <system_error>

#include "lib/utf8.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace tavix::serato {

std::string path_display_text(const std::filesystem::path& path) {
  return to_valid_utf8(platform::path_to_utf8(path));
}

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
  if (path.empty() || !path.has_relative_path()) return std::nullopt;
  return path.parent_path();
}

namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

// mkdir's own error, or success when the folder is there afterwards.
platform::FileStatus make_one_folder(const std::filesystem::path& folder) {
  auto made = platform::make_folder(folder);
  if (made || is_folder(folder)) return platform::file_done();
  return made;
}

}  // namespace

// Parents first only when mkdir says one is missing, so the error reported is the one the
// system gave for the folder that could not be made.
Status create_folder_chain(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  auto made = platform::make_folder(folder);
  if (made) return {};
  if (!made.error().not_found()) {
    if (is_folder(folder)) return {};
    return made.take_error();
  }
  const std::filesystem::path parent = folder.parent_path();
  if (parent == folder) return made.take_error();
  if (auto status = create_folder_chain(parent); !status) return status;
  return platform::plain_status(make_one_folder(folder));
}

}  // namespace tavix::serato
