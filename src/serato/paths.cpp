#include "serato/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "lib/utf8.h"
#include "platform/os_error.h"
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

// mkdir's own errno, or 0 when the folder is there afterwards.
int make_one_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return 0;
  const int error = errno;
  return is_folder(folder) ? 0 : error;
}

}  // namespace

// Parents first only when mkdir says one is missing, so the error reported is the one the
// system gave for the folder that could not be made.
Status create_folder_chain(const std::filesystem::path& folder) {
  if (folder.empty()) return {};
  if (::mkdir(folder.c_str(), 0777) == 0) return {};
  const int error = errno;
  if (error != ENOENT) {
    if (is_folder(folder)) return {};
    return make_error(platform::os_error_text(error));
  }
  const std::filesystem::path parent = folder.parent_path();
  if (parent == folder) return make_error(platform::os_error_text(error));
  if (auto status = create_folder_chain(parent); !status) return status;
  if (const int retry_error = make_one_folder(folder); retry_error != 0) {
    return make_error(platform::os_error_text(retry_error));
  }
  return {};
}

}  // namespace tavix::serato
