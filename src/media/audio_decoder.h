#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/result.h"
#include "media/decoded_audio.h"

namespace tavix::media {

// One run of decoded audio: interleaved signed 16-bit samples with their format.
struct DecodedBlock {
  std::vector<std::int16_t> samples;
  std::uint32_t sample_rate = 0;
  std::uint8_t channels = 0;
};

// Reads an audio file block by block, so a long file never sits in memory whole. Only local
// audio containers are opened: no playlist, concat or network reader can be reached from a file.
class AudioDecoder {
 public:
  // Opens the file and finds its default audio track and a decoder for it.
  static Result<AudioDecoder> open(const std::filesystem::path& path);

  AudioDecoder(AudioDecoder&&) noexcept;
  AudioDecoder& operator=(AudioDecoder&&) noexcept;
  ~AudioDecoder();

  // Replaces `block` with the next run of at least `min_frames` frames (fewer at the end);
  // false once the stream is exhausted. Malformed packets are skipped; a change of sample rate
  // or channel count inside the stream is an error.
  Result<bool> next_block(DecodedBlock& block, std::size_t min_frames);

 private:
  struct State;
  explicit AudioDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The whole file at once; for short files and tests (conversions stream through AudioDecoder).
Result<DecodedAudio> decode_audio_file(const std::filesystem::path& path);

// The text when the stream ended without any decodable sample.
inline constexpr const char* kNoSamplesText =
    "O áudio baixado não contém nenhuma amostra decodificável.";

// The text when the downloaded path is no regular file (a FIFO, a device, a folder), which is
// never read.
inline constexpr const char* kNotAFileText = "O áudio baixado não é um arquivo comum.";

}  // namespace tavix::media
