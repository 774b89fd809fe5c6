#pragma once

#include <string>
#include <string_view>

namespace tavix::serato {

// The text in double quotes as messages show it: backslash before a quote or a backslash,
// \t \r \n for those controls, \u{hex} for every other character that is not printable.
std::string quoted_text(std::string_view text);

}  // namespace tavix::serato
