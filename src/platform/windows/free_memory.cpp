#include "platform/free_memory.h"

#include <windows.h>

namespace tavix::platform {

// The process heap gives whole free blocks back by itself; compacting merges what is left.
void return_free_memory() { ::HeapCompact(::GetProcessHeap(), 0); }

// Windows commits a buffer's pages when it is allocated and has no call to fault them in early.
void map_for_writing(char* data, std::size_t size) {
  (void)data;
  (void)size;
}

}  // namespace tavix::platform
