#pragma once

#include <string>
#include <string_view>

namespace tavix::serato {

// Whether `a` sorts before `b` by their UTF-8 bytes taken as unsigned values, a proper prefix
// first.
bool byte_order_less(std::string_view a, std::string_view b);

}  // namespace tavix::serato
