/*
 * Copies bytes unchanged between text and paths.
 */
#include "platform/path_text.h"

namespace tavix::platform {

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

// On Linux native() is already a std::string.
std::string path_to_utf8(const std::filesystem::path& path) { return path.native(); }

}  // namespace tavix::platform
