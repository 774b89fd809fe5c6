/*
 * Compares bytes as unsigned, because with a signed char "é" (0xC3 first) would sort before "z"
 * (0x7A).
 */
#include "serato/text_order.h"

#include <algorithm>

namespace tavix::serato {

bool byte_order_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(), [](char left, char right) {
        return static_cast<unsigned char>(left) < static_cast<unsigned char>(right);
      });
}

}  // namespace tavix::serato
