/*
 * Converts a time to the computer's local calendar time using the C runtime.
 */
#include "platform/local_time.h"

namespace tavix::platform {

std::tm local_time(std::time_t at) {
  std::tm local{};
  ::localtime_s(&local, &at);
  return local;
}

}  // namespace tavix::platform
