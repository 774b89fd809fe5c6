#include "platform/absolute_path.h"

namespace tavix::platform {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

// Two separators and a name: a share ("\\server\share") or a device path ("\\?\C:\").
bool is_absolute_path(const std::filesystem::path& path) {
  if (path.is_absolute()) return true;
  const std::wstring& text = path.native();
  return text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) &&
         !is_separator(text[2]);
}

}  // namespace tavix::platform
