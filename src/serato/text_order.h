#pragma once

#include <string>
#include <string_view>

namespace tavix::serato {

// The full Unicode lower-case mapping of a UTF-8 text (root locale, final sigma included),
// independent of the process locale.
std::string lower_case(std::string_view text);

// Whether `a` sorts before `b` by their UTF-8 bytes taken as unsigned values, a proper prefix
// first.
bool byte_order_less(std::string_view a, std::string_view b);

}  // namespace tavix::serato
