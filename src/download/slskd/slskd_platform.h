#pragma once

#include <string_view>

#include "lib/file_io.h"
#include "platform/built_system.h"

namespace tavix::slskd {

// What the daemon's release and its installation differ in between the systems we build for.
struct SlskdPlatform {
  std::string_view release_platform;  // the asset name's platform part
  std::string_view program_name;      // the executable at the archive's top level and in "bin"
  std::string_view unpack_program;    // see unpack_archive
  FileMode program_mode;              // how the installed executable is written
};

// Windows' own "tar" (bsdtar, in System32) unpacks a zip; the program runs without a mode.
inline constexpr SlskdPlatform kWindowsSlskd{"win-x64", "slskd.exe", "tar", FileMode::kRegular};
// GNU tar reads no zip, so bsdtar; the program needs its execute bits.
inline constexpr SlskdPlatform kLinuxSlskd{"linux-x64", "slskd", "/usr/bin/bsdtar",
                                           FileMode::kExecutable};

inline constexpr SlskdPlatform kBuiltSlskdPlatform =
    platform::kBuiltForWindows ? kWindowsSlskd : kLinuxSlskd;

}  // namespace tavix::slskd
