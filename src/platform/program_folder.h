#pragma once

#include <filesystem>

#include "base/result.h"

namespace tavix::platform {

// The folder that holds this program's executable, its links resolved; the programs shipped
// beside it are found there. The error is the system's text.
Result<std::filesystem::path> program_folder();

}  // namespace tavix::platform
