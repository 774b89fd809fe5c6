#pragma once

#include <array>
#include <cstdint>

namespace tavix::shell {

// The 16 x 16 window icon: RGBA, rows from top to bottom, 1,024 bytes.
std::array<std::uint8_t, 16 * 16 * 4> window_icon_rgba();

}  // namespace tavix::shell
