/*
 * Counts the cores this process may use, at least one: from the affinity mask, or on Windows from
 * the standard library's hint.
 */
#include "lib/ordered_work.h"

#ifndef _WIN32
#include <sched.h>
#endif

namespace tavix {

std::size_t usable_cores() {
#ifdef _WIN32
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
#else
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  const int count = CPU_COUNT(&cores);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
#endif
}

}  // namespace tavix
