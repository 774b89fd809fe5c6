/*
 * Turns a program name into the path to start. A name that already has a folder part is handed
 * back without a look at the disk; a bare one is tried in the folders of PATH in order, and the
 * first that holds it as a file wins.
 */
#include "platform/system_program.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix::platform {

Result<std::filesystem::path> find_system_program(std::string_view name) {
  const std::filesystem::path given = path_from_utf8(name);
  if (given.has_parent_path()) return given;
  const char* search = std::getenv("PATH");
  std::string_view folders = search != nullptr ? search : "";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // After the last colon, find gives npos: substr above has then taken the whole rest, and the
    // emptied list ends the loop.
    folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    if (folder.empty()) continue;  // the working folder is no place for the system's programs
    std::filesystem::path candidate = path_from_utf8(folder) / given;
    if (kind_at(candidate) == EntryKind::kFile) return candidate;
  }
  return make_error(os_error_text(ENOENT));
}

}  // namespace tavix::platform
