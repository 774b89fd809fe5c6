#pragma once

namespace tavix::platform {

// Whether this build is the Windows one, for the few values that differ between the systems
// and that code above this folder picks from.
#ifdef _WIN32
inline constexpr bool kBuiltForWindows = true;
#else
inline constexpr bool kBuiltForWindows = false;
#endif

}  // namespace tavix::platform
