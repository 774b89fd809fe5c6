#include "platform/known_folders.h"

#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <string>

#include "platform/absolute_path.h"

namespace tavix::platform {

namespace {

struct TaskMemFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

}  // namespace

// The roaming application data folder, where a program keeps what follows the user: %APPDATA%,
// the environment's name for it, when that is an absolute path (as XDG_DATA_HOME on Linux),
// else the known folder itself.
std::optional<std::filesystem::path> user_data_dir() {
  const DWORD length = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (length > 1) {
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(L"APPDATA", value.data(), length));
    std::filesystem::path folder(value);
    if (is_absolute_path(folder)) return folder;
  }
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  std::unique_ptr<wchar_t, TaskMemFree> folder(raw);
  if (FAILED(result) || raw == nullptr) return std::nullopt;
  return std::filesystem::path(raw);
}

std::filesystem::path temp_dir() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return std::filesystem::path(L"C:\\Windows\\Temp");
  std::wstring folder(buffer, length);
  // GetTempPathW ends the folder with a separator; the Linux side gives none.
  if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return std::filesystem::path(folder);
}

}  // namespace tavix::platform
