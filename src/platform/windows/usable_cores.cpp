/*
 * Counts the logical processors in the process's affinity mask: a mask of 0xB gives 3.
 */
#include "platform/usable_cores.h"

#include <windows.h>

#include <bit>

namespace tavix::platform {

std::size_t usable_cores() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) ||
      process_mask == 0) {
    // Callers get at least one, even without a usable mask.
    return 1;
  }
  return static_cast<std::size_t>(std::popcount(static_cast<unsigned long long>(process_mask)));
}

}  // namespace tavix::platform
