#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavix::testing {

// Runs the ffmpeg program with `arguments` (quiet, overwriting) and fails the test when it
// fails. The last argument is normally the output file.
void run_ffmpeg(const std::vector<std::string>& arguments);

// A one-second 440 Hz tone encoded by ffmpeg into `path` with the given output arguments.
std::filesystem::path make_tone(const std::filesystem::path& path,
                                const std::vector<std::string>& output_arguments, int channels = 2,
                                int sample_rate = 44100, double seconds = 1.0);

// Frames that the ffmpeg program decodes from `path` (its own count, for comparison).
std::size_t ffmpeg_frame_count(const std::filesystem::path& path, int channels);

// A WAVE file with one data chunk: `format_tag` 1 (PCM) or 3 (float), the raw sample bytes.
void write_wav(const std::filesystem::path& path, std::uint16_t format_tag, int channels,
               int sample_rate, int bits_per_sample, const std::string& data);

// A WAVE file of `blocks` ADPCM blocks of `block_align` bytes that hold each channel at its
// value of `levels` throughout: every block starts each channel at its level with the
// smallest step, and every code is 0, which keeps it there. `format_tag` 0x0002 (Microsoft's
// ADPCM) or 0x0011 (IMA's). The number of frames it holds.
std::size_t write_still_adpcm_wav(const std::filesystem::path& path, std::uint16_t format_tag,
                                  const std::vector<std::int16_t>& levels, int sample_rate,
                                  int blocks, int block_align);

// An MP3 of test_signal (stereo, 44.1 kHz) encoded by our own encoder, which runs everywhere:
// LAME's tag frame, no ID3 tag.
std::filesystem::path write_mp3(const std::filesystem::path& path, std::uint32_t bitrate_kbps,
                                double seconds);

// Interleaved 16-bit PCM with a tone and some noise, deterministic.
std::vector<std::int16_t> test_signal(std::size_t frames, int channels);
// The bytes of 16-bit samples, little endian.
std::string sample_bytes(const std::vector<std::int16_t>& samples);

}  // namespace tavix::testing
