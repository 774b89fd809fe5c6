#pragma once

#include <cerrno>
#include <string>

#include "platform/os_error.h"

namespace tavix::testing {

// The system's own words for the file failures that tests provoke, as platform::os_error_text
// gives them: an errno value on Linux, a Windows error code on Windows, where a missing file
// and a missing folder on the way are told apart.
inline std::string missing_file_text() {
#ifdef _WIN32
  return platform::os_error_text(2ul);  // ERROR_FILE_NOT_FOUND
#else
  return platform::os_error_text(ENOENT);
#endif
}

inline std::string missing_folder_text() {
#ifdef _WIN32
  return platform::os_error_text(3ul);  // ERROR_PATH_NOT_FOUND
#else
  return platform::os_error_text(ENOENT);
#endif
}

// A folder cannot be made where a file has its name.
inline std::string already_exists_text() {
#ifdef _WIN32
  return platform::os_error_text(183ul);  // ERROR_ALREADY_EXISTS
#else
  return platform::os_error_text(EEXIST);
#endif
}

}  // namespace tavix::testing
