#pragma once

#include <string>

#include "base/result.h"

namespace tavix::platform {

// A shared library loaded at run time (a .so, a .dll), for code that must run without it when
// it is missing. Its code stays mapped after the handle closes: threads or exit handlers it set
// up may still run it.
class SharedLibrary {
 public:
  // Loads the library `name`: a file name that the system's loader looks for as it does for a
  // program's own libraries, or a path. The error is the loader's text.
  static Result<SharedLibrary> open(const std::string& name);

  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of the function or variable `name` in the library (on Linux, also in the
  // libraries it depends on); the error is the loader's text.
  Result<void*> symbol(const char* name) const;

  // A function's address in its own type.
  template <class Function>
  Result<Function*> function(const char* name) const {
    auto address = symbol(name);
    if (!address) return std::move(address).take_error();
    return reinterpret_cast<Function*>(*address);
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void close();

  void* handle_ = nullptr;
};

}  // namespace tavix::platform
