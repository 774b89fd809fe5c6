/*
 * Converts a time to local calendar fields without localtime's shared static buffer.
 */
#include "platform/local_time.h"

namespace tavix::platform {

std::tm local_time(std::time_t at) {
  std::tm local{};
  ::localtime_r(&at, &local);
  return local;
}

}  // namespace tavix::platform
