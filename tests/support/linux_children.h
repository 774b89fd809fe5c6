#pragma once

namespace tavix::testing {

// Why the stand-ins that are Linux programs (tools/'s Python services and scripts) cannot be
// started here, or null where they can: a Windows program, under Wine too, cannot start a Linux
// program. Tests built on them skip with this reason.
inline const char* linux_children_missing() {
#ifdef _WIN32
  return "its stand-in is a Linux program, which a Windows program cannot start";
#else
  return nullptr;
#endif
}

}  // namespace tavix::testing
