#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::platform {

// A loaded shared library (dlopen, LoadLibraryW). Once loaded it stays mapped until the process
// ends, even after its handle goes: some libraries (codecs among them) do not survive being
// unloaded and loaded again.
class SharedLibrary {
 public:
  // Loads `name` (a file name, looked up where the system looks for libraries, or a path; UTF-8).
  // The error is the loader's text.
  static Result<SharedLibrary> open(const std::string& name);
  // The system's file name of the library `name` with the major version `major`
  // ("libavcodec.so.59", "avcodec-59.dll").
  static std::string file_name(std::string_view name, int major);

  // The address of `name` as this library itself exports it; null when it does not, also when
  // only a library it depends on does (as GetProcAddress answers, so on every system).
  void* symbol(const std::string& name) const;

  SharedLibrary(SharedLibrary&&) noexcept = default;
  SharedLibrary& operator=(SharedLibrary&&) noexcept = default;
  ~SharedLibrary() = default;

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  std::unique_ptr<void, Closer> handle_;
};

}  // namespace tavix::platform
