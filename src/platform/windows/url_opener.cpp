#include "platform/url_opener.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/com_session.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

// The shell hands the URL to the user's default browser and returns; the URL is one argument.
Status open_url_in_default_handler(std::string_view url) {
  // Some handlers are reached through COM, which the shell expects the thread to have.
  windows::ComSession com;
  const std::wstring wide = windows::wide_from_utf8(url);
  ::SetLastError(ERROR_SUCCESS);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Above 32 is success; below it, the last error says why (or the result itself does).
  if (result > 32) return {};
  const DWORD code = ::GetLastError();
  return make_error(os_error_text(
      static_cast<unsigned long>(code != ERROR_SUCCESS ? code : static_cast<DWORD>(result))));
}

}  // namespace tavix::platform
