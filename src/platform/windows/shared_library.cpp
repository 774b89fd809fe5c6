/*
 * Loads a DLL by its UTF-8 name, looks up its exports and builds versioned DLL file names.
 */
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix::platform {

// Gives back the reference that LoadLibraryW added in open.
void SharedLibrary::Closer::operator()(void* handle) const {
  ::FreeLibrary(static_cast<HMODULE>(handle));
}

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
  const std::wstring file = path_from_utf8(name).native();
  HMODULE module = ::LoadLibraryW(file.c_str());
  if (module == nullptr) return make_error(os_error_text(::GetLastError()));
  // Pinned: FreeLibrary then leaves it mapped, as the header promises.
  HMODULE pinned = nullptr;
  (void)::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, file.c_str(), &pinned);
  return SharedLibrary(module);
}

// The result is null when the library exports no such name, so check it before use.
void* SharedLibrary::symbol(const std::string& name) const {
  return reinterpret_cast<void*>(
      ::GetProcAddress(static_cast<HMODULE>(handle_.get()), name.c_str()));
}

// Name "codec" with major 3 gives "codec-3.dll".
std::string SharedLibrary::file_name(std::string_view name, int major) {
  return std::string(name) + "-" + std::to_string(major) + ".dll";
}

}  // namespace tavix::platform
