#pragma once

#include <cstddef>

namespace tavix::platform {

// How many logical processors this process may run on (its affinity), at least 1.
std::size_t usable_cores();

}  // namespace tavix::platform
