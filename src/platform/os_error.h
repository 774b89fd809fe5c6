#pragma once

#include <string>
#include <system_error>

namespace tavix::platform {

// The system's words for an errno value: "{message} (os error {code})".
std::string os_error_text(int error_number);

// The same for an error that a std::filesystem call reported.
std::string os_error_text(const std::error_code& error);

}  // namespace tavix::platform
