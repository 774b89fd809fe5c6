#pragma once

#include <array>
#include <string>
#include <string_view>

#include "lib/command_call.h"
#include "shell/bridge/reply_buffer.h"

namespace tavix::shell {

// A reply as the page bridge carries it: {"ok":VALUE} or {"error":TEXT}.
std::string bridge_reply_json(const CommandReply& reply);

// The same text, kept in the pieces it is made of: a large value is handed on as the command
// wrote it instead of being copied once more to put its envelope around it.
class BridgeReply {
 public:
  explicit BridgeReply(CommandReply reply);

  // The text, front to back.
  std::array<std::string_view, 3> pieces() const { return {head_, value_.view(), tail_}; }
  std::size_t size() const { return head_.size() + value_.size() + tail_.size(); }
  // The text in one string.
  std::string text() const;
  // How the page can parse a large value in pieces (offsets into the whole text); empty for a
  // value below the reply policy's planned size, or an error.
  std::string parse_plan() const;

 private:
  std::string head_;
  ReplyBuffer value_;
  std::string tail_;
};

}  // namespace tavix::shell
