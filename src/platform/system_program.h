#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tavix::platform {

// The file of the system's own program `name`, for starting it (a child is started from a
// path, never looked up by a bare name). A name with a folder is taken as it is. Windows:
// "{SystemRoot}\System32\{name}.exe" when it is there, else the first "{name}.exe" in a folder
// of PATH. Linux: the first `name` in a folder of PATH. The error is the system's text for a
// missing file.
Result<std::filesystem::path> find_system_program(std::string_view name);

}  // namespace tavix::platform
