/*
 * Cuts a child's output into lines and keeps the latest non-blank one, under a mutex so other
 * threads can read it while the watcher thread feeds it.
 */
#include "platform/child_process.h"

namespace tavix::platform {

namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\v\f") == std::string_view::npos;
}

}  // namespace

bool ChildWatch::has_ended() const {
  std::lock_guard lock(mutex_);
  return reaped_;
}

std::string ChildWatch::last_line() const {
  std::lock_guard lock(mutex_);
  return last_line_;
}

void ChildWatch::take_output(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  for (const char c : bytes) {
    if (c == '\n' || c == '\r') {
      // "\r\n" ends a line twice; the second time partial_line_ is empty, which counts as blank,
      // so last_line_ stays.
      if (!is_blank(partial_line_)) last_line_ = std::move(partial_line_);
      partial_line_.clear();
    } else if (partial_line_.size() < kMaxLine) {
      partial_line_ += c;
    }
  }
}

void ChildWatch::end_output() {
  std::lock_guard lock(mutex_);
  if (!is_blank(partial_line_)) last_line_ = std::move(partial_line_);
  partial_line_.clear();
}

}  // namespace tavix::platform
