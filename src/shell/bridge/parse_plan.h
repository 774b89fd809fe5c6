#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/bridge/reply_policy.h"

namespace tavix::shell {

// How the page can parse a large JSON `value` in pieces of about `piece_bytes` instead of in
// one long parse: a JSON array of steps over byte ranges of the text, offsets counted from
// `offset` (where the value starts in what the page receives). The steps:
//   [0] or [0,KEY_START,KEY_END]  open an object (keyed when its parent is an object)
//   [1] or [1,KEY_START,KEY_END]  open an array
//   [2]                           close the open container and hand it to its parent
//   [3,START,END]                 parse the members (or elements) in that range into the open
//                                 container
// Empty when `value` is small, not a container, nested too deeply or not well-formed: the page
// then parses it whole.
std::string parse_plan(std::string_view value, std::size_t offset,
                       std::size_t piece_bytes = reply_policy::kParsePieceBytes);

}  // namespace tavix::shell
