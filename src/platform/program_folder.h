#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::platform {

// The folder that holds this program's executable, its links resolved; the programs shipped
// beside it are found there. The error is the system's text.
Result<std::filesystem::path> program_folder();

// The file name of the program called `name` ("yt-dlp.exe" on Windows, "yt-dlp" elsewhere).
std::string program_file_name(std::string_view name);

}  // namespace tavix::platform
