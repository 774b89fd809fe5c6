/*
 * Checks that decoding an audio file gives interleaved 16-bit samples with the file's own channel
 * count and rate, or a fixed error text. The broad format table relies on files made by the ffmpeg
 * program and compares frame counts with that program's, so those cases skip where it cannot run.
 * The ADPCM, float and 24-bit cases write their WAV bytes themselves and compare exact sample
 * values. Other cases cover refused input, and the loading of the FFmpeg library at the first
 * decode, which depends on nothing in the process having decoded earlier.
 */
#include "media/audio_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "media/media_fixtures.h"
#include "media/mp3_encoder.h"
#include "platform/path_text.h"
#include "support/error_texts.h"
#include "support/files.h"
#include "support/linux_children.h"
#include "support/loaded_libraries.h"
#include "support/temp_dir.h"

namespace tavix::media {
namespace {

using testing::make_tone;

// One row serves twice: the channels and rate are given to make_tone when the file is created, and
// are then expected back from the decoder.
struct DecodeCase {
  const char* file_name;
  std::vector<std::string> ffmpeg_output;
  int channels;
  int sample_rate;
};

// Every container and codec that downloads arrive in.
const std::vector<DecodeCase>& decode_cases() {
  // Built once on first use, so that the suite setup and the test work from the same rows. Opus is
  // listed at 48000 because its decoders work at that rate.
  static const std::vector<DecodeCase> cases = {
      {"aac.m4a", {"-c:a", "aac"}, 2, 44100},
      {"fragmented.m4a", {"-c:a", "aac", "-movflags", "frag_keyframe+empty_moov"}, 2, 44100},
      {"adts.aac", {"-c:a", "aac", "-f", "adts"}, 2, 44100},
      {"alac.m4a", {"-c:a", "alac"}, 2, 44100},
      {"vorbis.ogg", {"-c:a", "libvorbis"}, 2, 44100},
      {"vorbis.webm", {"-c:a", "libvorbis", "-f", "webm"}, 2, 44100},
      {"opus.opus", {"-c:a", "libopus"}, 2, 48000},
      {"flac16.flac", {"-c:a", "flac", "-sample_fmt", "s16"}, 2, 44100},
      {"flac24.flac", {"-c:a", "flac", "-sample_fmt", "s32"}, 2, 96000},
      {"u8.wav", {"-c:a", "pcm_u8"}, 1, 22050},
      {"s16.wav", {"-c:a", "pcm_s16le"}, 2, 48000},
      {"s24.wav", {"-c:a", "pcm_s24le"}, 2, 44100},
      {"f32.wav", {"-c:a", "pcm_f32le"}, 2, 44100},
      {"adpcm.wav", {"-c:a", "adpcm_ima_wav"}, 2, 44100},
      {"aiff.aiff", {"-c:a", "pcm_s16be"}, 2, 44100},
      {"mp3.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 2, 44100},
      {"TRACK.M4A", {"-c:a", "aac", "-f", "mp4"}, 1, 32000},
      {"six.wav", {"-c:a", "pcm_s16le"}, 6, 44100},
  };
  return cases;
}

class DecodeTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Created ahead of the check below because the six-channel test writes into this folder even
    // where ffmpeg cannot run.
    folder_ = std::make_unique<testing::TempDir>();
    // The ffmpeg program makes the table's files; its cases skip where it cannot run.
    if (testing::linux_children_missing()) return;
    for (const auto& c : decode_cases()) {
      make_tone(folder_->path() / platform::path_from_utf8(c.file_name), c.ffmpeg_output,
                c.channels, c.sample_rate);
    }
    // A video track first, the audio second.
    testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-f",
                         "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100", "-ac",
                         "2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                         platform::path_to_utf8(folder_->path() / "video.mp4")});
  }
  // Removes the folder when the suite ends instead of leaving it to the destruction of static
  // objects.
  static void TearDownTestSuite() { folder_.reset(); }
  static std::unique_ptr<testing::TempDir> folder_;
};
std::unique_ptr<testing::TempDir> DecodeTableTest::folder_;

TEST_F(DecodeTableTest, EachFormatGivesItsChannelsRateAndEveryFrame) {
  // This has to be the same condition as in the suite setup, which creates none of the table's
  // files when it holds.
  if (const char* why = testing::linux_children_missing())
    GTEST_SKIP() << "its files come from ffmpeg: " << why;
  auto cases = decode_cases();
  // Added to a copy of the table, since the setup makes this file with a command of its own. Its
  // audio is the second stream, so a decoder that simply took the first would fail.
  cases.push_back({"video.mp4", {}, 2, 44100});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    const auto path = folder_->path() / platform::path_from_utf8(c.file_name);
    auto audio = decode_audio_file(path);
    ASSERT_TRUE(audio) << audio.error();
    EXPECT_EQ(audio->channels, c.channels);
    EXPECT_EQ(audio->sample_rate, static_cast<std::uint32_t>(c.sample_rate));
    // A remainder would mean that the last frame lacks a sample for some channel.
    ASSERT_EQ(audio->samples.size() % static_cast<std::size_t>(c.channels), 0u);
    const std::size_t frames = audio->samples.size() / static_cast<std::size_t>(c.channels);
    EXPECT_EQ(frames, testing::ffmpeg_frame_count(path, c.channels));
    // Guards against both counts agreeing on a nearly empty result: at 44100 Hz there must be more
    // than 39690 frames.
    EXPECT_GT(frames, static_cast<std::size_t>(c.sample_rate) * 9 / 10);
  }
}

TEST_F(DecodeTableTest, SixChannelsDecodeButTheEncoderRefusesThem) {
  const auto path = folder_->path() / "six-written.wav";
  // Written directly instead of by ffmpeg, so this test needs no skip.
  testing::write_wav(path, 1, 6, 44100, 16, testing::sample_bytes(testing::test_signal(44100, 6)));
  auto audio = decode_audio_file(path);
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_EQ(audio->channels, 6);
  // The decoder passes six channels through without mixing them down, so the refusal has to come
  // from the encoder.
  auto mp3 = encode_mp3(*audio, 320);
  ASSERT_FALSE(mp3);
  EXPECT_EQ(mp3.error(), "Configuração de canais inválida: error");
}

bool ffmpeg_is_mapped() { return testing::library_is_loaded("avformat"); }

// CTest runs every test in a process of its own, so nothing has decoded before this one.
TEST(FfmpegLoadingTest, FfmpegIsLoadedByTheFirstDecodeNotWithTheProgram) {
  // This must stay ahead of any decoding in the test, because a library loaded once would make the
  // check fail.
  EXPECT_FALSE(ffmpeg_is_mapped()) << "a program that never decodes must not load FFmpeg";
  testing::TempDir folder;
  // 400 bytes of 16-bit stereo are 100 frames, enough for a decode that succeeds and so has to
  // load the library.
  testing::write_wav(folder.path() / "tone.wav", 1, 2, 44100, 16, std::string(400, '\1'));
  auto audio = decode_audio_file(folder.path() / "tone.wav");
  ASSERT_TRUE(audio) << audio.error();
  EXPECT_TRUE(ffmpeg_is_mapped());
}

TEST(DecodeErrorsTest, FilesThatAreNotAudioGiveTheirTexts) {
  testing::TempDir folder;
  testing::write_file(folder.path() / "text.m4a", "this is not audio at all, only some text\n");
  testing::write_file(folder.path() / "empty.mp3", "");
  // A playlist under an audio name must be refused as an unknown format, so that the decoder does
  // not go on to open the address it lists.
  testing::write_file(folder.path() / "playlist.m4a",
                      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n");
  for (const char* name : {"text.m4a", "empty.mp3", "playlist.m4a"}) {
    SCOPED_TRACE(name);
    auto audio = decode_audio_file(folder.path() / platform::path_from_utf8(name));
    ASSERT_FALSE(audio);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the detail after it open.
    EXPECT_EQ(audio.error().rfind("Formato de áudio não reconhecido: ", 0), 0u) << audio.error();
  }
  // A missing file reports that it is missing, not that its format is unknown.
  auto missing = decode_audio_file(folder.path() / "missing.m4a");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), testing::missing_file_text());
}

// What is no regular file by the file's name (a FIFO, a folder) is refused without being read,
// so nothing waits for a writer that never comes.
TEST(DecodeErrorsTest, WhatIsNoRegularFileIsNeverRead) {
  testing::TempDir folder;
  std::vector<std::filesystem::path> paths = {folder.path() / "folder.m4a"};
  std::filesystem::create_directory(paths.back());
#ifndef _WIN32  // no FIFOs in a Windows folder
  paths.push_back(folder.path() / "fifo.m4a");
  // Opening this for reading would normally block, as nothing ever writes to it. A decoder that
  // opened it before looking at its type would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
#endif
  for (const auto& path : paths) {
    auto audio = decode_audio_file(path);
    ASSERT_FALSE(audio) << path;
    EXPECT_EQ(audio.error(), kNotAFileText) << path;
  }
}

TEST(DecodeErrorsTest, AVideoOnlyFileHasNoAudioTrack) {
  if (const char* why = testing::linux_children_missing())
    GTEST_SKIP() << "its files come from ffmpeg: " << why;
  testing::TempDir folder;
  const auto path = folder.path() / "video.mp4";
  testing::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-c:v",
                       "mpeg4", platform::path_to_utf8(path)});
  // The container is recognised here, so the error must be the one about a missing audio track and
  // not the one about an unknown format.
  auto audio = decode_audio_file(path);
  ASSERT_FALSE(audio);
  EXPECT_EQ(audio.error(), "Nenhuma faixa de áudio encontrada no arquivo baixado.");
}

TEST(DecodeErrorsTest, AWaveWithoutSamplesHasNothingToDecode) {
  testing::TempDir folder;
  // The header is complete but the data is empty: the file opens and has an audio track, and the
  // failure comes only from finding no samples.
  testing::write_wav(folder.path() / "silent.wav", 1, 2, 44100, 16, "");
  auto audio = decode_audio_file(folder.path() / "silent.wav");
  ASSERT_FALSE(audio);
  EXPECT_EQ(audio.error(), kNoSamplesText);
}

// Written here rather than by ffmpeg, so that they decode wherever the program runs.
TEST(DecodeAdpcmTest, MicrosoftAndImaBlocksGiveEachChannelItsSamples) {
  struct Case {
    const char* file_name;
    std::uint16_t format_tag;
    std::vector<std::int16_t> levels;
    int block_align;
  };
  testing::TempDir folder;
  // Each channel holds one constant level, so the lossy coding can still be checked for exact
  // values. The stereo levels differ in size and sign, which makes swapped or mixed channels show
  // up.
  for (const Case& c : std::vector<Case>{{"ms-stereo.wav", 0x0002, {1000, -2000}, 1024},
                                         {"ms-mono.wav", 0x0002, {-77}, 256},
                                         {"ima-stereo.wav", 0x0011, {1000, -2000}, 1024},
                                         {"ima-mono.wav", 0x0011, {12345}, 512}}) {
    SCOPED_TRACE(c.file_name);
    const auto path = folder.path() / c.file_name;
    // The writer reports how many frames it stored, so the size check below catches both dropped
    // samples and padding left in.
    const std::size_t frames =
        testing::write_still_adpcm_wav(path, c.format_tag, c.levels, 22050, 5, c.block_align);
    auto audio = decode_audio_file(path);
    ASSERT_TRUE(audio) << audio.error();
    const auto channels = c.levels.size();
    EXPECT_EQ(audio->channels, static_cast<int>(channels));
    EXPECT_EQ(audio->sample_rate, 22050u);
    ASSERT_EQ(audio->samples.size(), frames * channels);
    for (std::size_t i = 0; i < audio->samples.size(); ++i) {
      // Samples are interleaved: with the levels 1000 and -2000, even positions must hold 1000 and
      // odd ones -2000.
      ASSERT_EQ(audio->samples[i], c.levels[i % channels]) << "sample " << i;
    }
  }
}

// Copies the floats in the machine's own byte order, which fits a WAV file only on a little-endian
// machine.
std::string float_bytes(const std::vector<float>& values) {
  std::string out(values.size() * 4, '\0');
  std::memcpy(out.data(), values.data(), out.size());
  return out;
}

// Stores the low three bytes of each value, lowest first, as 24-bit WAV data needs. For example,
// 511 becomes FF 01 00 and -511 becomes 01 FE FF.
std::string s24_bytes(const std::vector<std::int32_t>& values) {
  std::string out;
  for (auto v : values) {
    // Going through an unsigned type makes the shifts well defined for negative values and keeps
    // their two's complement bits.
    const auto u = static_cast<std::uint32_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
    out.push_back(static_cast<char>((u >> 16) & 0xFF));
  }
  return out;
}

// The decoder's own conversion truncates; FFmpeg's converter would round.
TEST(DecodeConversionTest, FloatAnd24BitFilesConvertByTheTable) {
  testing::TempDir folder;
  const float nan = std::nanf("");
  // Format tag 3 marks IEEE float samples, here one channel of 32 bits.
  testing::write_wav(
      folder.path() / "f32.wav", 3, 1, 44100, 32,
      float_bytes({-2.0f, -1.0f, -0.5f, 1.75f / 32768, -1.75f / 32768, 0.5f, 1.0f, 2.0f, nan}));
  auto floats = decode_audio_file(folder.path() / "f32.wav");
  ASSERT_TRUE(floats) << floats.error();
  // Values are scaled by 32768 and cut toward zero, so 1.75 gives 1 and -1.75 gives -1. What falls
  // outside the range is clamped: 1.0 would be 32768 and becomes 32767, and -2.0 becomes -32768.
  // NaN turns into 0.
  EXPECT_EQ(floats->samples,
            (std::vector<std::int16_t>{-32768, -32768, -16384, 1, -1, 16384, 32767, 32767, 0}));

  testing::write_wav(folder.path() / "s24.wav", 1, 1, 44100, 24,
                     s24_bytes({8388607, -8388608, 511, -511, 256, -1, 0}));
  auto s24 = decode_audio_file(folder.path() / "s24.wav");
  ASSERT_TRUE(s24) << s24.error();
  // The low 8 bits are dropped, which rounds down instead of toward zero: 511 / 256 is about 1.996
  // and gives 1, while -511 / 256 gives -2, and -1 stays -1. Negative values therefore behave
  // differently from the float case above.
  EXPECT_EQ(s24->samples, (std::vector<std::int16_t>{32767, -32768, 1, -2, 1, -1, 0}));
}

}  // namespace
}  // namespace tavix::media
