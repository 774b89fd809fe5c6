/*
 * Finds the folder of the running executable through its /proc link, independent of the current
 * folder and of argv.
 */
#include "platform/program_folder.h"

#include <system_error>

namespace tavix::platform {

Result<std::filesystem::path> program_folder() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return make_error(error.message());
  return self.parent_path();
}

// Programs have no file extension here, so the name stays as it is.
std::string program_file_name(std::string_view name) { return std::string(name); }

}  // namespace tavix::platform
