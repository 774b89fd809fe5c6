#pragma once

#include <string>
#include <system_error>

namespace tavix::platform {

// The system's words for an errno value: "{message} (os error {code})".
std::string os_error_text(int error_number);

#ifdef _WIN32
// The system's words for a Windows error code (GetLastError(), an HRESULT), from
// FormatMessageW: "{message} (os error {code})".
std::string os_error_text(unsigned long code);
#endif

// The same for an error that a std::filesystem call reported.
std::string os_error_text(const std::error_code& error);

// Whether a write failed for want of room: the disk is full or the user's quota used up.
bool is_out_of_space(int error_number);
// Whether a write failed because the file system is mounted read-only.
bool is_read_only_file_system(int error_number);
// Whether a write failed because the user may not write there.
bool is_access_denied(int error_number);

}  // namespace tavix::platform
