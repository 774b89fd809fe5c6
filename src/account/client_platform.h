#pragma once

#include <string_view>

namespace tavix::account {

// The system the program was built for, as the service names it, so that it never offers an
// update built for another one. A build for a system the service does not know names none it
// could match.
#if defined(_WIN32)
inline constexpr std::string_view kClientPlatform = "windows";
#else
inline constexpr std::string_view kClientPlatform = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kClientArch = "x64";
#else
inline constexpr std::string_view kClientArch = "unknown";
#endif

// The release channel this build follows.
inline constexpr std::string_view kReleaseChannel = "stable";

}  // namespace tavix::account
