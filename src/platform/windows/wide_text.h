#pragma once

#include <string>
#include <string_view>

namespace tavix::platform::windows {

// UTF-8 to the UTF-16 of the Win32 "W" functions and back; an invalid sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace tavix::platform::windows
