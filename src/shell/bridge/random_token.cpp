/*
 * Draws one random_device value for each output byte and keeps its low eight bits; the text is
 * twice `bytes` long, empty for zero.
 */
#include "shell/bridge/random_token.h"

#include <random>

namespace tavix::shell {

std::string random_hex(std::size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  out.reserve(bytes * 2);
  for (std::size_t i = 0; i < bytes; ++i) {
    const unsigned value = device() & 0xff;
    out += kDigits[value >> 4];
    out += kDigits[value & 0xf];
  }
  return out;
}

}  // namespace tavix::shell
