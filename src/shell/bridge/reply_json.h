#pragma once

#include <string>

#include "lib/command_call.h"

namespace tavix::shell {

// A reply as the page bridge carries it: {"ok":VALUE} or {"error":TEXT}.
std::string bridge_reply_json(const CommandReply& reply);

}  // namespace tavix::shell
