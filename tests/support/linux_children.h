#pragma once

namespace tavix::testing {

// Why the Linux programs that tests start (tools/'s Python services and scripts, and tools such
// as ffmpeg, lame and Python itself) cannot be started here, or null where they can: a Windows
// program, under Wine too, cannot start a Linux program. Tests built on them skip with this
// reason.
inline const char* linux_children_missing() {
#ifdef _WIN32
  return "the program it needs (a stand-in or a tool) is a Linux program, which a Windows "
         "program cannot start";
#else
  return nullptr;
#endif
}

}  // namespace tavix::testing
