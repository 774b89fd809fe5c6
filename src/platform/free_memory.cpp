/*
 * Asks glibc to trim free heap memory down to the minimum.
 */
#include "platform/free_memory.h"

#include <malloc.h>

namespace tavix::platform {

void return_free_memory() { malloc_trim(0); }

}  // namespace tavix::platform
