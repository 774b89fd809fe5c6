#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tavix::shell {

// `pieces`, one text after the other, deflated in the zlib format (the page's
// DecompressionStream("deflate")). The fastest level: a reply is made smaller for the trip to
// the page, which the window hands over in small pieces, not for keeping.
std::string deflated(std::span<const std::string_view> pieces);

}  // namespace tavix::shell
