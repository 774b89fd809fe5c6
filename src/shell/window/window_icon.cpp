/*
 * Draws the icon by calculation, giving each pixel a colour and an alpha from the distance between
 * its centre and the middle of the image.
 */
#include "shell/window/window_icon.h"

#include <algorithm>
#include <cmath>

namespace tavix::shell {

std::array<std::uint8_t, 16 * 16 * 4> window_icon_rgba() {
  // The favicon's mark: an accent-blue disc with a white centre, edges smoothed.
  std::array<std::uint8_t, 16 * 16 * 4> pixels{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const double distance = std::hypot(x + 0.5 - 8.0, y + 0.5 - 8.0);
      // Alpha falls from full at distance 6.5 to none at 7.5: a distance of 7.0 gives 0.5, stored
      // as 128.
      const double coverage = std::clamp(7.5 - distance, 0.0, 1.0);
      const bool centre = distance < 2.6;
      std::uint8_t* pixel = &pixels[(y * 16 + x) * 4];
      pixel[0] = centre ? 0xff : 0x39;
      pixel[1] = centre ? 0xff : 0x6c;
      pixel[2] = centre ? 0xff : 0xd8;
      pixel[3] = static_cast<std::uint8_t>(std::lround(coverage * 255));
    }
  }
  return pixels;
}

}  // namespace tavix::shell
