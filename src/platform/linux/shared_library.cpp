#include "platform/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace tavix::platform {

void SharedLibrary::Closer::operator()(void* handle) const { ::dlclose(handle); }

Result<SharedLibrary> SharedLibrary::open(const std::string& name) {
  // RTLD_NODELETE keeps it mapped after dlclose, as the header promises.
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* text = ::dlerror();
    return make_error(text != nullptr ? text : "erro desconhecido");
  }
  return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const std::string& name) const {
  void* address = ::dlsym(handle_.get(), name.c_str());
  if (address == nullptr) return nullptr;
  // dlsym also searches the libraries this one depends on: only an address inside this library
  // itself counts, so a symbol looked up in the wrong library fails here as on Windows.
  link_map* library = nullptr;
  Dl_info found{};
  if (::dlinfo(handle_.get(), RTLD_DI_LINKMAP, &library) != 0 || library == nullptr ||
      ::dladdr(address, &found) == 0 || found.dli_fname == nullptr ||
      std::strcmp(found.dli_fname, library->l_name) != 0) {
    return nullptr;
  }
  return address;
}

std::string SharedLibrary::file_name(std::string_view name, int major) {
  return "lib" + std::string(name) + ".so." + std::to_string(major);
}

}  // namespace tavix::platform
