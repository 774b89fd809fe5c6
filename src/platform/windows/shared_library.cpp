#include "platform/shared_library.h"

#include <windows.h>

#include <utility>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

Error loader_error(const std::string& name) {
  return make_error(name + ": " + os_error_text(static_cast<unsigned long>(::GetLastError())));
}

}  // namespace

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
  const std::wstring wide = windows::wide_from_utf8(name);
  HMODULE module = ::LoadLibraryW(wide.c_str());
  if (module == nullptr) return loader_error(name);
  // Pinned, as RTLD_NODELETE does on Linux: FreeLibrary then leaves it mapped.
  HMODULE pinned = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(module), &pinned);
  return SharedLibrary(module);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() { close(); }

void SharedLibrary::close() {
  if (handle_ != nullptr) ::FreeLibrary(static_cast<HMODULE>(std::exchange(handle_, nullptr)));
}

Result<void*> SharedLibrary::symbol(const char* name) const {
  const FARPROC address = ::GetProcAddress(static_cast<HMODULE>(handle_), name);
  if (address == nullptr) return loader_error(name);
  return reinterpret_cast<void*>(address);
}

}  // namespace tavix::platform
