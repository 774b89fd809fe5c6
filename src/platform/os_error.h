#pragma once

#include <string>

namespace tavix::platform {

// The system's words for an errno value: "{message} (os error {code})".
std::string os_error_text(int error_number);

}  // namespace tavix::platform
