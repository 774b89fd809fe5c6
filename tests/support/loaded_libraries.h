#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "platform/windows/handle.h"
#endif

#include <string>

#include "support/files.h"

namespace tavix::testing {

// Whether this process has the library `name` ("avformat"), of any version, loaded: on Linux
// a mapping of "lib{name}.so" in /proc/self/maps, on Windows a module "{name}.dll" or
// "{name}-{version}.dll" as the system lists them.
inline bool library_is_loaded(const std::string& name) {
#ifdef _WIN32
  const platform::windows::UniqueHandle modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
  if (!modules.is_open()) return false;
  auto lower = [](std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(::towlower(c));
    return text;
  };
  const std::wstring wanted = lower(std::wstring(name.begin(), name.end()));
  MODULEENTRY32W module{};
  module.dwSize = sizeof module;
  bool found = false;
  for (BOOL more = ::Module32FirstW(modules.get(), &module); more && !found;
       more = ::Module32NextW(modules.get(), &module)) {
    const std::wstring file = lower(module.szModule);
    found =
        file == wanted + L".dll" || (file.starts_with(wanted + L"-") && file.ends_with(L".dll"));
  }
  return found;
#else
  return read_file("/proc/self/maps").find("lib" + name + ".so") != std::string::npos;
#endif
}

}  // namespace tavix::testing
