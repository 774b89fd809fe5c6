#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::platform {

// One line of a stream: its bytes with the line break that ended it ("\n" or "\r"). A line
// longer than the limit (its break not counted) keeps only its first bytes, up to the limit,
// has no break and is marked cut; the rest of it, up to and with its break, is dropped.
struct StreamLine {
  std::string text;
  bool cut = false;
};

// Splits a stream's bytes, read in pieces of any size, into lines. Each piece is scanned once
// and no more than the limit is ever held, however long a line runs.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t longest_line);

  // Hands each line that `bytes` completes to `take`, in order. A cut line goes out as soon as
  // it passes the limit.
  void feed(std::string_view bytes, const std::function<void(StreamLine)>& take);

  // At the stream's end: the last line when no break followed it.
  std::optional<StreamLine> finish();

 private:
  std::size_t longest_line_;
  std::string pending_;
  bool dropping_ = false;  // within a cut line, until its break
};

}  // namespace tavix::platform
