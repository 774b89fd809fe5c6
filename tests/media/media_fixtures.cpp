/*
 * Audio files for the tests come from two sources: the ffmpeg program, or bytes put together here,
 * which need no outside program. The hand-built WAVE files append little-endian fields to a string
 * and write it in one go, with test_signal and sample_bytes supplying ordinary PCM data. Problems
 * are reported as test failures and not through return values, so a path can come back for a file
 * that was not made.
 */
#include "media/media_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "media/mp3_encoder.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/linux_children.h"
#include "support/run_program.h"

namespace tavix::testing {

namespace {

// Low byte first, whatever the byte order of the machine, because RIFF fields are little endian:
// 0x0102 is stored as 02 01.
void put_u16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// A failed ASSERT returns from this function alone. make_tone still returns its path afterwards,
// and the test goes on unless it checks for a fatal failure itself.
void run_ffmpeg(const std::vector<std::string>& arguments) {
  // Started anyway, it would run detached and outlive the test.
  ASSERT_EQ(linux_children_missing(), nullptr) << "a test that needs ffmpeg must skip first";
  std::vector<std::string> all{"-v", "error", "-nostdin", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const auto result = run_program("/usr/bin/ffmpeg", all);
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

std::filesystem::path make_tone(const std::filesystem::path& path,
                                const std::vector<std::string>& output_arguments, int channels,
                                int sample_rate, double seconds) {
  // ffmpeg applies options to the next file on its command line, so "-f lavfi" must stand before
  // "-i", while "-ac" and the caller's arguments come after the input and shape the output.
  std::vector<std::string> arguments{"-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:duration=" + std::to_string(seconds) +
                                         ":sample_rate=" + std::to_string(sample_rate),
                                     "-ac",
                                     std::to_string(channels)};
  arguments.insert(arguments.end(), output_arguments.begin(), output_arguments.end());
  arguments.push_back(platform::path_to_utf8(path));
  run_ffmpeg(arguments);
  return path;
}

std::size_t ffmpeg_frame_count(const std::filesystem::path& path, int channels) {
  // ASSERT macros need a function that returns void, so this one records the failure and returns 0
  // by hand.
  if (linux_children_missing()) {
    ADD_FAILURE() << "a test that needs ffmpeg must skip first";
    return 0;
  }
  // The first audio stream is decoded to headerless 16-bit samples on standard output, so the size
  // of the captured output is the measure.
  const auto result =
      run_program("/usr/bin/ffmpeg", {"-v", "error", "-nostdin", "-i", platform::path_to_utf8(path),
                                      "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "-"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Two bytes per sample: 176400 bytes in 2 channels are 44100 frames. `channels` must be the
  // file's own count, since ffmpeg is not told to remix, and must not be 0.
  return result.out.size() / (2 * static_cast<std::size_t>(channels));
}

void write_wav(const std::filesystem::path& path, std::uint16_t format_tag, int channels,
               int sample_rate, int bits_per_sample, const std::string& data) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 8 + 16 for the format chunk and
  // 8 for the data chunk's head make 36.
  put_u32(out, static_cast<std::uint32_t>(36 + data.size()));
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, format_tag);
  put_u16(out, static_cast<std::uint16_t>(channels));
  put_u32(out, static_cast<std::uint32_t>(sample_rate));
  // Bytes per frame over all channels: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate
  // of 176400.
  const int block = channels * bits_per_sample / 8;
  put_u32(out, static_cast<std::uint32_t>(sample_rate * block));
  put_u16(out, static_cast<std::uint16_t>(block));
  put_u16(out, static_cast<std::uint16_t>(bits_per_sample));
  out += "data";
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  // The temporary stream is closed at the end of this statement, so callers can read the file as
  // soon as the function returns.
  std::ofstream(path, std::ios::binary) << out;
}

std::size_t write_still_adpcm_wav(const std::filesystem::path& path, std::uint16_t format_tag,
                                  const std::vector<std::int16_t>& levels, int sample_rate,
                                  int blocks, int block_align) {
  const bool microsoft = format_tag == 0x0002;
  const auto channels = static_cast<int>(levels.size());
  // The block's header per channel: Microsoft's a predictor, a step and two samples (7 bytes),
  // IMA's a sample and a step index (4); every other byte holds two 4-bit codes.
  const int header = (microsoft ? 7 : 4) * channels;
  // Each byte after the header holds two codes, shared out among the channels, and the header's
  // own samples count as frames too. Microsoft stereo with 1024-byte blocks: (1024 - 14) * 2 / 2 +
  // 2 = 1012. IMA mono with 256: (256 - 4) * 2 + 1 = 505. `levels` must not be empty, and a block
  // must be at least as long as its header.
  const int frames_per_block = (block_align - header) * 2 / channels + (microsoft ? 2 : 1);
  std::string block;
  // Microsoft's header groups its fields by kind, all predictors first, then steps, then samples;
  // IMA's keeps each channel's fields together. The loops differ for that reason.
  if (microsoft) {
    for (int c = 0; c < channels; ++c) block.push_back('\0');  // coefficients 256, 0
    for (int c = 0; c < channels; ++c) put_u16(block, 16);     // the smallest step
    for (int sample = 0; sample < 2; ++sample) {
      for (const std::int16_t level : levels) put_u16(block, static_cast<std::uint16_t>(level));
    }
  } else {
    for (const std::int16_t level : levels) {
      put_u16(block, static_cast<std::uint16_t>(level));
      put_u16(block, 0);  // step index 0, and a reserved byte
    }
  }
  // The padding is the audio itself: each zero byte is two codes of 0, which leave the level where
  // the header put it.
  block.resize(static_cast<std::size_t>(block_align), '\0');

  std::string format;
  put_u16(format, format_tag);
  put_u16(format, static_cast<std::uint16_t>(channels));
  put_u32(format, static_cast<std::uint32_t>(sample_rate));
  put_u32(format, static_cast<std::uint32_t>(sample_rate * block_align / frames_per_block));
  put_u16(format, static_cast<std::uint16_t>(block_align));
  put_u16(format, 4);
  // Size of what follows in the format chunk. Microsoft: 2 bytes of frames per block, 2 of
  // coefficient count and 7 pairs of 4 bytes, 32 in all. IMA: just the frames per block.
  put_u16(format, microsoft ? 32 : 2);
  put_u16(format, static_cast<std::uint16_t>(frames_per_block));
  if (microsoft) {
    put_u16(format, 7);
    const std::int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                             {240, 0}, {460, -208}, {392, -232}};
    for (const auto& pair : coefficients) {
      put_u16(format, static_cast<std::uint16_t>(pair[0]));
      put_u16(format, static_cast<std::uint16_t>(pair[1]));
    }
  }
  std::string data;
  for (int i = 0; i < blocks; ++i) data += block;

  std::string out = "RIFF";
  // "WAVE", two chunk heads of 8 bytes, and both chunk bodies; the format body is 50 bytes for
  // Microsoft and 20 for IMA.
  put_u32(out, static_cast<std::uint32_t>(4 + 8 + format.size() + 8 + data.size()));
  out += "WAVEfmt ";
  put_u32(out, static_cast<std::uint32_t>(format.size()));
  out += format;
  out += "data";
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  write_file(path, out);
  return static_cast<std::size_t>(blocks * frames_per_block);
}

std::filesystem::path write_mp3(const std::filesystem::path& path, std::uint32_t bitrate_kbps,
                                double seconds) {
  const auto frames = static_cast<std::size_t>(44100 * seconds);
  auto mp3 = media::encode_mp3({test_signal(frames, 2), 44100, 2}, bitrate_kbps);
  EXPECT_TRUE(mp3) << mp3.error();
  if (mp3) write_file(path, std::string(mp3->begin(), mp3->end()));
  return path;
}

std::vector<std::int16_t> test_signal(std::size_t frames, int channels) {
  std::vector<std::int16_t> samples;
  samples.reserve(frames * static_cast<std::size_t>(channels));
  // The fixed start value makes the signal repeatable, and unsigned arithmetic wraps by
  // definition. The noise advances once per sample, so the channels get different noise.
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1103515245u + 12345u;
      const double tone =
          std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * c) * static_cast<double>(i) / 44100.0);
      // The noise lies between -1000 and 1000, so the sum stays within ±13000 and the cast to 16
      // bits cannot overflow. The tone is 440 Hz in the first channel and 550 Hz in the second,
      // computed for 44100 Hz: played at 22050 Hz it sounds an octave lower.
      const double value = 12000.0 * tone + static_cast<double>((noise >> 16) % 2001) - 1000.0;
      samples.push_back(static_cast<std::int16_t>(value));
    }
  }
  return samples;
}

std::string sample_bytes(const std::vector<std::int16_t>& samples) {
  std::string out;
  out.reserve(samples.size() * 2);
  for (const auto s : samples) put_u16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace tavix::testing
