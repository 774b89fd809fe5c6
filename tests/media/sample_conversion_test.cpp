/*
 * Checks how samples of many formats become 16-bit signed values. Floating-point input is limited,
 * scaled by 32768 and cut toward zero. Integer input keeps its upper 16 bits, and unsigned formats
 * are first moved so that their midpoint becomes zero.
 */
#include "media/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavix::media {
namespace {

// The inputs of 1.75 steps tell truncation from flooring: -1.75 / 32768 must give -1, not -2.
// Scaling 1.0 gives 32768, one more than fits, hence 32767.
TEST(SampleConversionTest, FloatIsLimitedScaledAndTruncated) {
  const struct {
    double in;
    std::int16_t out;
  } cases[] = {
      {-1e9, -32768},
      {-1.0000001, -32768},
      {-1.0, -32768},
      {-0.5, -16384},
      {-1.75 / 32768, -1},
      {-0.4 / 32768, 0},
      {0.0, 0},
      {1.75 / 32768, 1},
      {0.99999, 32767},
      {1.0, 32767},
      {3.0, 32767},
      {std::numeric_limits<double>::infinity(), 32767},
      {-std::numeric_limits<double>::infinity(), -32768},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(sample_from_float(c.in), c.out) << c.in;
}

TEST(SampleConversionTest, IntegersKeepTheirUpperBits) {
  EXPECT_EQ(sample_from_s24(8388607), 32767);
  EXPECT_EQ(sample_from_s24(-8388608), -32768);
  EXPECT_EQ(sample_from_s24(9000000), 32767);  // beyond 24 bits: clamped first
  EXPECT_EQ(sample_from_s24(-9000000), -32768);
  EXPECT_EQ(sample_from_s24(511), 1);
  // Integers round down, unlike floats: -511 / 256 is about -1.996 and gives -2.
  EXPECT_EQ(sample_from_s24(-511), -2);
  EXPECT_EQ(sample_from_u24(0), -32768);
  EXPECT_EQ(sample_from_u24(0xFFFFFF), 32767);
  EXPECT_EQ(sample_from_u24(0x1FFFFFF), 32767);
  EXPECT_EQ(sample_from_u8(0), -32768);
  EXPECT_EQ(sample_from_u8(128), 0);
  // (255 - 128) * 256 = 32512, so the loudest 8-bit sample stays below 32767.
  EXPECT_EQ(sample_from_u8(255), 32512);
  EXPECT_EQ(sample_from_s8(-128), -32768);
  EXPECT_EQ(sample_from_u16(0), -32768);
  EXPECT_EQ(sample_from_u16(65535), 32767);
  EXPECT_EQ(sample_from_s32(0x7FFFFFFF), 32767);
  EXPECT_EQ(sample_from_s32(0x0001FFFF), 1);
  EXPECT_EQ(sample_from_s32(-1), -1);
  EXPECT_EQ(sample_from_u32(0xFFFFFFFF), 32767);
  EXPECT_EQ(sample_from_s64(std::numeric_limits<std::int64_t>::min()), -32768);
}

}  // namespace
}  // namespace tavix::media
