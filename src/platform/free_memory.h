#pragma once

#include <cstddef>

namespace tavix::platform {

// Gives the memory the allocator keeps free back to the system (after a large reply: see
// shell/bridge/reply_buffer.h).
void return_free_memory();

// Maps every whole page of a buffer that is about to be filled in one call, in place of one
// page fault per page as the writing reaches it. A hint: where the system cannot, nothing
// happens.
void map_for_writing(char* data, std::size_t size);

}  // namespace tavix::platform
