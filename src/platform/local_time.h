#pragma once

#include <ctime>

namespace tavix::platform {

// `at` in the user's local time zone, read in a way that is safe from any thread.
std::tm local_time(std::time_t at);

}  // namespace tavix::platform
