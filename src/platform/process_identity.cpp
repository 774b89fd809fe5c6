// What both backends of the process identity share.
#include "platform/process_identity.h"

namespace tavix::platform {

bool is_same_process(ProcessId pid, std::chrono::system_clock::time_point started_at) {
  const auto actual = process_started_at(pid);
  if (!actual) return false;
  const auto difference = *actual > started_at ? *actual - started_at : started_at - *actual;
  return difference <= std::chrono::seconds(1);
}

}  // namespace tavix::platform
