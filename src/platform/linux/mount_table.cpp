/*
 * Reads the process's mount list from the kernel as one text and leaves its interpretation to
 * MountTable::parse.
 */
#include "platform/mount_table.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/os_error.h"

namespace tavix::platform {

Result<MountTable> MountTable::read() {
  std::ifstream file("/proc/self/mountinfo");
  if (!file) return make_error(os_error_text(errno));
  std::ostringstream text;
  text << file.rdbuf();
  return parse(text.str());
}

}  // namespace tavix::platform
