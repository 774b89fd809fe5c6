#include "platform/path_text.h"

#include "platform/windows/wide_text.h"

namespace tavix::platform {

// The system's converters rather than std::filesystem's char8_t ones: those throw on a lone
// surrogate (which a Windows file name may hold) and on invalid UTF-8, these put U+FFFD there.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(windows::wide_from_utf8(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  return windows::utf8_from_wide(path.native());
}

}  // namespace tavix::platform
