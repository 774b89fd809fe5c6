#include "platform/known_folders.h"

#include <shlobj.h>
#include <windows.h>

#include <memory>

namespace tavix::platform {

namespace {

struct TaskMemFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

}  // namespace

// The roaming application data folder, where a program keeps what follows the user.
std::optional<std::filesystem::path> user_data_dir() {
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
