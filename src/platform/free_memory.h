#pragma once

#include <cstddef>

namespace tavix::platform {

// Replies and plans this size or larger leave the allocator holding their pages.
inline constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;

// Gives the memory the allocator keeps free back to the system; after a large reply, so that
// one big preview does not leave hundreds of megabytes behind.
void return_free_memory();

}  // namespace tavix::platform
