/*
 * The same signal goes through encode_mp3 in memory, through transcode_to_mp3 from file to file
 * and, where it can run, through the lame program, and the resulting bytes are compared. Whole
 * streams are compared and not just their sound, so a changed encoder setting shows up at once.
 * The remaining tests cover bitrates that are replaced, the bitrate reported back, and the error
 * text of a failed set-up.
 */
#include "media/mp3_encoder.h"

#include <gtest/gtest.h>

#include "media/audio_decoder.h"
#include "media/media_fixtures.h"
#include "media/transcode.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/linux_children.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tavix::media {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The output name holds the bitrate but not the channel count, so the stereo round writes over the
// mono round's file. That works because the bytes are read back before returning.
std::vector<std::uint8_t> lame_program_output(const std::filesystem::path& wav, int bitrate) {
  const auto out =
      wav.parent_path() / platform::path_from_utf8("lame-" + std::to_string(bitrate) + ".mp3");
  const auto result = testing::run_program(
      "/usr/bin/lame", {"--quiet", "-q", "0", "-b", std::to_string(bitrate), "--cbr",
                        platform::path_to_utf8(wav), platform::path_to_utf8(out)});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return bytes_of(testing::read_file(out));
}

Result<std::uint32_t> transcode_into(const std::filesystem::path& source, std::uint32_t bitrate,
                                     const std::filesystem::path& out) {
  auto file = platform::open_file(out, platform::OpenMode::kWrite);
  if (!file) return std::move(file).take_error();
  return transcode_to_mp3(source, bitrate, *file);
}

// The same samples, settings and LAME give the same bytes as the lame program: the whole
// stream, the last frames and the tag frame included.
TEST(Mp3EncoderTest, BytesEqualTheLameProgramAndTheLengthIsKept) {
  // Without the lame program the rest still holds.
  const char* no_lame = testing::linux_children_missing();
  testing::TempDir folder;
  for (int channels : {1, 2}) {
    // 22827 frames are 19 MP3 frames of 1152 and 939 samples more, so the last one has to be
    // padded.
    const std::size_t frames = 44100 / 2 + 777;  // not a whole number of MP3 frames
    const auto wav =
        folder.path() / platform::path_from_utf8("source-" + std::to_string(channels) + ".wav");
    testing::write_wav(wav, 1, channels, 44100, 16,
                       testing::sample_bytes(testing::test_signal(frames, channels)));
    auto audio = decode_audio_file(wav);
    ASSERT_TRUE(audio) << audio.error();
    for (int bitrate : {128, 192, 256, 320}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + ", " + std::to_string(bitrate));
      auto mp3 = encode_mp3(*audio, static_cast<std::uint32_t>(bitrate));
      ASSERT_TRUE(mp3) << mp3.error();
      if (!no_lame) {
        EXPECT_TRUE(*mp3 == lame_program_output(wav, bitrate));
      }

      // The name is reused each round. Mono at 320 is followed by stereo at 128, a shorter file,
      // so the comparison below would also notice old bytes left at the end.
      const auto streamed = folder.path() / "streamed.mp3";
      auto used = transcode_into(wav, static_cast<std::uint32_t>(bitrate), streamed);
      ASSERT_TRUE(used) << used.error();
      EXPECT_EQ(*used, static_cast<std::uint32_t>(bitrate));
      EXPECT_TRUE(bytes_of(testing::read_file(streamed)) == *mp3);

      auto decoded = decode_audio_file(streamed);
      ASSERT_TRUE(decoded) << decoded.error();
      EXPECT_EQ(decoded->channels, channels);
      // Getting exactly the source's length back means that the encoder's delay and the padding of
      // the last frame were both removed in decoding.
      EXPECT_EQ(decoded->samples.size() / static_cast<std::size_t>(channels), frames);
    }
  }
  // Skipping comes last, after the checks that need no outside program have run; a failure among
  // them still counts as a failure.
  if (no_lame) GTEST_SKIP() << "not compared with the lame program: " << no_lame;
}

TEST(Mp3EncoderTest, OtherBitratesEncodeAt320) {
  DecodedAudio audio{testing::test_signal(44100 / 2, 2), 44100, 2};
  auto at_320 = encode_mp3(audio, 320);
  ASSERT_TRUE(at_320) << at_320.error();
  // 96, 160 and 224 are real MPEG-1 layer III bitrates and still become 320, as do 0 and a value
  // above the range.
  for (std::uint32_t bitrate : {0u, 96u, 160u, 224u, 384u}) {
    auto other = encode_mp3(audio, bitrate);
    ASSERT_TRUE(other) << other.error();
    EXPECT_TRUE(*other == *at_320) << bitrate;
  }
}

TEST(Mp3EncoderTest, LowSampleRatesReportTheBitrateLameUses) {
  testing::TempDir folder;
  const auto wav = folder.path() / "low.wav";
  testing::write_wav(wav, 1, 2, 22050, 16, testing::sample_bytes(testing::test_signal(22050, 2)));
  // The request is for 320, so the returned value has to come from what was really used and not
  // from the argument.
  auto used = transcode_into(wav, 320, folder.path() / "low.mp3");
  ASSERT_TRUE(used) << used.error();
  EXPECT_EQ(*used, 160u);  // MPEG-2 layer III tops out at 160 kbit/s
}

TEST(Mp3EncoderTest, SetUpFailuresGiveLameTexts) {
  // Zero channels make the encoder's set-up fail, and the whole message is compared, LAME's own
  // word at its end included.
  DecodedAudio no_channels{{}, 44100, 0};
  auto mp3 = encode_mp3(no_channels, 128);
  ASSERT_FALSE(mp3);
  EXPECT_EQ(mp3.error(), "Configuração de canais inválida: error");
}

}  // namespace
}  // namespace tavix::media
