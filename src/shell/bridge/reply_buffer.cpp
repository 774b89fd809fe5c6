/*
 * Frees a reply's text when its owner is destroyed or takes over another's, through one release
 * step.
 */
#include "shell/bridge/reply_buffer.h"

#include "platform/free_memory.h"
#include "shell/bridge/reply_policy.h"

namespace tavix::shell {

ReplyBuffer::~ReplyBuffer() { release(); }

ReplyBuffer& ReplyBuffer::operator=(ReplyBuffer&& other) noexcept {
  if (this != &other) {
    release();
    text_ = std::exchange(other.text_, {});
  }
  return *this;
}

void ReplyBuffer::release() {
  // Measured before the swap empties the text. Swapping with a temporary frees the capacity, which
  // clear() may keep.
  const bool large = text_.size() >= reply_policy::kReturnedMemoryBytes;
  std::string().swap(text_);
  if (large) platform::return_free_memory();
}

}  // namespace tavix::shell
