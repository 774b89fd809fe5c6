#include "platform/mount_table.h"

#include <windows.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

// Each drive letter is the root of one file system, written as the paths are: "C:/". Folders
// where a volume is mounted inside another are not listed: their tracks count as lying on the
// drive that holds the folder, as they would before such a mount.
Result<MountTable> MountTable::read() {
  wchar_t buffer[4 * 26 + 1] = {};
  const DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length > std::size(buffer)) return make_error(os_error_text(::GetLastError()));
  std::vector<std::string> mount_points;
  for (const wchar_t* root = buffer; *root != L'\0'; root += std::wcslen(root) + 1) {
    std::string text = windows::utf8_from_wide(root);
    for (char& c : text) {
      if (c == '\\') c = '/';
    }
    mount_points.push_back(std::move(text));
  }
  return MountTable(std::move(mount_points));
}

}  // namespace tavix::platform
