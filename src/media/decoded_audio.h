#pragma once

#include <cstdint>
#include <vector>

namespace tavix::media {

// Decoded audio as interleaved signed 16-bit samples: frame by frame, channel 0 first.
// samples.size() is always a multiple of channels.
struct DecodedAudio {
  std::vector<std::int16_t> samples;
  std::uint32_t sample_rate = 0;
  std::uint8_t channels = 0;
};

}  // namespace tavix::media
