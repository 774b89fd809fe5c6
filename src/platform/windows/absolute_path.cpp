#include "platform/absolute_path.h"

namespace tavix::platform {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_ascii_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

// Two separators and a name: a share ("\\server\share") or a device path ("\\?\C:\").
bool is_absolute_path(const std::filesystem::path& path) {
  if (path.is_absolute()) return true;
  const std::wstring& text = path.native();
  return text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) &&
         !is_separator(text[2]);
}

// A device path ("\\?\M:\") names its drive after its prefix.
std::optional<std::string> drive_letter_of(const std::filesystem::path& path) {
  std::wstring_view text = path.native();
  if (text.size() >= 4 && is_separator(text[0]) && is_separator(text[1]) &&
      (text[2] == L'?' || text[2] == L'.') && is_separator(text[3])) {
    text.remove_prefix(4);
  }
  if (text.size() < 2 || !is_ascii_letter(text[0]) || text[1] != L':') return std::nullopt;
  const char letter = static_cast<char>(text[0] >= L'a' ? text[0] - L'a' + L'A' : text[0]);
  return std::string{letter, ':'};
}

}  // namespace tavix::platform
