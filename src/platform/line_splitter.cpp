/*
 * Carries an unfinished line, or the fact that one is being dropped, from one feed() to the next,
 * until finish() hands out what is left.
 */
#include "platform/line_splitter.h"

#include <algorithm>
#include <utility>

namespace tavix::platform {

namespace {

std::size_t next_break(std::string_view bytes, std::size_t from) {
  const auto found = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                  [](char c) { return c == '\n' || c == '\r'; });
  return static_cast<std::size_t>(found - bytes.begin());
}

}  // namespace

LineSplitter::LineSplitter(std::size_t longest_line) : longest_line_(longest_line) {}

void LineSplitter::feed(std::string_view bytes, const std::function<void(StreamLine)>& take) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = next_break(bytes, at);
    if (!dropping_) {
      // Cannot wrap, as pending_ holds at most longest_line_ bytes here. With a limit of 4,
      // "abcdef\n" gives "abcd" marked cut, while "abcd\n" goes out whole.
      const std::size_t room = longest_line_ - pending_.size();
      if (end - at > room) {
        pending_.append(bytes.substr(at, room));
        take(StreamLine{std::exchange(pending_, {}), true});
        dropping_ = true;
      } else {
        pending_.append(bytes.substr(at, end - at));
      }
    }
    if (end == bytes.size()) return;
    if (dropping_) {
      dropping_ = false;  // the break of a cut line goes with its rest
    } else {
      // Each break byte ends a line of its own, so "a\r\n" gives "a\r" and then "\n".
      pending_.push_back(bytes[end]);
      take(StreamLine{std::exchange(pending_, {}), false});
    }
    at = end + 1;
  }
}

std::optional<StreamLine> LineSplitter::finish() {
  // Lets a later feed() start on a fresh line.
  dropping_ = false;
  if (pending_.empty()) return std::nullopt;
  return StreamLine{std::exchange(pending_, {}), false};
}

}  // namespace tavix::platform
