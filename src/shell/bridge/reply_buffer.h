#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tavix::shell {

// Owns the text of a reply on its way to the page. Freeing a large one gives the memory the
// allocator then keeps free back to the system, so that one big preview does not leave hundreds
// of megabytes behind: the one place that does so.
class ReplyBuffer {
 public:
  ReplyBuffer() = default;
  explicit ReplyBuffer(std::string text) : text_(std::move(text)) {}
  ~ReplyBuffer();
  ReplyBuffer(ReplyBuffer&& other) noexcept : text_(std::exchange(other.text_, {})) {}
  ReplyBuffer& operator=(ReplyBuffer&& other) noexcept;
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;

  std::string_view view() const { return text_; }
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }

 private:
  void release();

  std::string text_;
};

}  // namespace tavix::shell
