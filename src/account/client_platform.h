#pragma once

#include <string_view>

namespace tavix::account {

// The system the program was built for, as the service names it, so that it never offers an
// update built for another one.
#if defined(_WIN32)
inline constexpr std::string_view kClientPlatform = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kClientPlatform = "macos";
#else
inline constexpr std::string_view kClientPlatform = "linux";
#endif

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr std::string_view kClientArch = "x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
inline constexpr std::string_view kClientArch = "arm64";
#else
inline constexpr std::string_view kClientArch = "unknown";
#endif

// The release channel this build follows.
inline constexpr std::string_view kReleaseChannel = "stable";

}  // namespace tavix::account
