#pragma once

#include <cerrno>
#include <string>

#include "platform/os_error.h"

namespace tavix::testing {

// The system's own words for a failure that a test provokes, as platform::os_error_text gives
// them: a Windows error code on Windows, an errno value elsewhere.
inline std::string system_text([[maybe_unused]] unsigned long windows_code,
                               [[maybe_unused]] int errno_value) {
#ifdef _WIN32
  return platform::os_error_text(windows_code);
#else
  return platform::os_error_text(errno_value);
#endif
}

// Windows tells a missing file and a missing folder on the way apart.
inline std::string missing_file_text() {
  return system_text(2ul /* ERROR_FILE_NOT_FOUND */, ENOENT);
}
inline std::string missing_folder_text() {
  return system_text(3ul /* ERROR_PATH_NOT_FOUND */, ENOENT);
}

// A folder cannot be made where a file has its name.
inline std::string already_exists_text() {
  return system_text(183ul /* ERROR_ALREADY_EXISTS */, EEXIST);
}

}  // namespace tavix::testing
