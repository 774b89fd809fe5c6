#pragma once

#include <cstddef>

namespace tavix::platform {

// Replies and plans this size or larger leave the allocator holding their pages.
inline constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;

// Gives the memory the allocator keeps free back to the system; after a large reply, so that
// one big preview does not leave hundreds of megabytes behind.
void return_free_memory();

// Maps every whole page of a buffer that is about to be filled in one call, in place of one
// page fault per page as the writing reaches it. A hint: where the system cannot, nothing
// happens.
void map_for_writing(char* data, std::size_t size);

}  // namespace tavix::platform
