#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "media/decoded_audio.h"

namespace tavix::media {

// A LAME encoder at constant bitrate and quality 0. Audio goes in as interleaved 16-bit
// samples, in pieces of any size; the bytes that come out equal those of one call with all
// the audio.
class Mp3Encoder {
 public:
  // 128, 192 and 256 kbit/s are kept; every other bitrate becomes 320.
  static Result<Mp3Encoder> create(std::uint8_t channels, std::uint32_t sample_rate,
                                   std::uint32_t bitrate_kbps);

  Mp3Encoder(Mp3Encoder&&) noexcept;
  Mp3Encoder& operator=(Mp3Encoder&&) noexcept;
  ~Mp3Encoder();

  // Encodes interleaved samples (a whole number of frames); the bytes stay valid until the
  // next call.
  Result<std::span<const std::uint8_t>> encode(std::span<const std::int16_t> samples);
  // Encodes what LAME still holds, padding the last frame; call once, at the end.
  Result<std::span<const std::uint8_t>> finish();
  // LAME's tag frame (exact length, encoder delay and padding), to be written over the first
  // frame of the stream once it is finished.
  std::vector<std::uint8_t> tag_frame() const;
  // The bitrate that LAME really uses: it lowers it itself for low sample rates.
  std::uint32_t bitrate_kbps() const;

 private:
  struct State;
  explicit Mp3Encoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The bitrate that the encoder is asked for: 128, 192 and 256 stay, everything else is 320.
std::uint32_t encoder_bitrate(std::uint32_t requested_kbps);

// The whole audio at once: the complete MP3 stream, tag frame included, without any ID3 tag.
Result<std::vector<std::uint8_t>> encode_mp3(const DecodedAudio& audio, std::uint32_t bitrate_kbps);

}  // namespace tavix::media
