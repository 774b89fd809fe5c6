#pragma once

#include <cstddef>
#include <string_view>

namespace tavix::shell {

// How far the bytes received on a connection hold a whole request head. The head ends with the
// first empty line ("\r\n") after the request line, lines being split at "\n": the HTTP library
// that reads the request stops there too, so it never waits for a byte past that end.
struct RequestHeadScan {
  enum class State { incomplete, complete, too_large };
  State state = State::incomplete;
  // complete: the head's length, its empty line included. incomplete: where a later scan of
  // more bytes may resume, nothing before it holding an end.
  std::size_t length = 0;

  bool operator==(const RequestHeadScan&) const = default;
};

// Scans `received` from `resume_from` (0, or the `length` of an incomplete scan of a prefix of
// it), so bytes that arrive a few at a time are looked at about once. A head that has no end
// within `max_head_bytes` is too large.
RequestHeadScan scan_request_head(std::string_view received, std::size_t resume_from,
                                  std::size_t max_head_bytes);

}  // namespace tavix::shell
