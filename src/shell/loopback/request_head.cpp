#include "shell/loopback/request_head.h"

#include <algorithm>

namespace tavix::shell {

namespace {

// A line feed followed by an empty line.
constexpr std::string_view kHeadEnd = "\n\r\n";

}  // namespace

RequestHeadScan scan_request_head(std::string_view received, std::size_t resume_from,
                                  std::size_t max_head_bytes) {
  const std::string_view allowed = received.substr(0, std::min(received.size(), max_head_bytes));
  const std::size_t end = allowed.find(kHeadEnd, std::min(resume_from, allowed.size()));
  if (end != std::string_view::npos) {
    return {RequestHeadScan::State::complete, end + kHeadEnd.size()};
  }
  if (received.size() >= max_head_bytes) return {RequestHeadScan::State::too_large, 0};
  // An end may still begin within the last bytes, once more arrive.
  const std::size_t kept = kHeadEnd.size() - 1;
  return {RequestHeadScan::State::incomplete, allowed.size() > kept ? allowed.size() - kept : 0};
}

}  // namespace tavix::shell
