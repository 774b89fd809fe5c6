#include "platform/program_folder.h"

#include <windows.h>

#include <string>

#include "platform/os_error.h"

namespace tavix::platform {

Result<std::filesystem::path> program_folder() {
  // Long paths may exceed MAX_PATH: the buffer grows until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return make_error(os_error_text(static_cast<unsigned long>(::GetLastError())));
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer).parent_path();
    }
    if (buffer.size() >= 32768) {
      return make_error(os_error_text(static_cast<unsigned long>(ERROR_INSUFFICIENT_BUFFER)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Windows finds programs by their ".exe".
std::string program_file_name(std::string_view name) { return std::string(name) + ".exe"; }

}  // namespace tavix::platform
