#include "platform/system_program.h"

#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix::platform {

namespace {

std::wstring variable(const wchar_t* name) {
  const DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (length <= 1) return {};
  std::wstring value(length, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), length));
  return value;
}

bool is_file(const std::filesystem::path& path) { return kind_at(path) == EntryKind::kFile; }

}  // namespace

// CreateProcessW starts what it is given by path only, and the system's own programs (tar,
// say) are in System32, which PATH names as well unless someone took it out.
Result<std::filesystem::path> find_system_program(std::string_view name) {
  const std::filesystem::path given = path_from_utf8(name);
  if (given.has_parent_path()) return given;
  std::filesystem::path file = given;
  file += L".exe";
  if (const std::wstring root = variable(L"SystemRoot"); !root.empty()) {
    std::filesystem::path candidate = std::filesystem::path(root) / L"System32" / file;
    if (is_file(candidate)) return candidate;
  }
  std::wstring_view folders;
  const std::wstring search = variable(L"PATH");
  folders = search;
  while (!folders.empty()) {
    const std::size_t semicolon = folders.find(L';');
    std::wstring folder(folders.substr(0, semicolon));
    folders =
        semicolon == std::wstring_view::npos ? std::wstring_view() : folders.substr(semicolon + 1);
    // A folder may be written in quotes.
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (folder.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / file;
    if (is_file(candidate)) return candidate;
  }
  return make_error(os_error_text(static_cast<unsigned long>(ERROR_FILE_NOT_FOUND)));
}

}  // namespace tavix::platform
