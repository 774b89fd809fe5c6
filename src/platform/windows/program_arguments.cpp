#include "platform/program_arguments.h"

#include <windows.h>

#include <memory>

#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

struct LocalMemory {
  void operator()(wchar_t** arguments) const { ::LocalFree(arguments); }
};

}  // namespace

// CommandLineToArgvW splits as the C runtime does, so the arguments are the ones `argv` has,
// whole.
std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalMemory> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(windows::utf8_from_wide(wide.get()[i]));
  return arguments;
}

}  // namespace tavix::platform
