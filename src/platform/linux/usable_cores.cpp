/*
 * Counts the cores the scheduler lets the calling thread run on, with 1 as the answer on failure.
 */
#include "platform/usable_cores.h"

#include <sched.h>

namespace tavix::platform {

std::size_t usable_cores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

}  // namespace tavix::platform
