/*
 * Runs the UTF-8 to big-endian UTF-16 codec in both directions against exact bytes. Each
 * well-formed row goes through encoding, unit counting and decoding, so the three functions must
 * agree with one another. The directions part ways on bad input: encoding puts in U+FFFD and goes
 * on, while decoding gives back an error with a set text.
 */
#include "serato/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::serato {
namespace {

struct CodecCase {
  std::string text;
  std::vector<std::uint8_t> bytes;
  // Code units, not characters, so half the size of bytes: the surrogate pair row has 4 bytes and
  // 2 units.
  std::size_t units;
};

TEST(Utf16Codec, EncodesAndDecodesBigEndianWithoutByteOrderMark) {
  const std::vector<CodecCase> cases = {
      {"", {}, 0},
      {"81.0", {0x00, 0x38, 0x00, 0x31, 0x00, 0x2E, 0x00, 0x30}, 4},
      {"é", {0x00, 0xE9}, 1},
      {"€", {0x20, 0xAC}, 1},
      // Outside the Basic Multilingual Plane: one character, a surrogate pair, two units.
      {"\xF0\x9F\x8E\xB5", {0xD8, 0x3C, 0xDF, 0xB5}, 2},
      {std::string("a\0b", 3), {0x00, 0x61, 0x00, 0x00, 0x00, 0x62}, 3},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encode_utf16_be(c.text), c.bytes);
    EXPECT_EQ(utf16_units(c.text), c.units);
    auto decoded = decode_utf16_be(c.bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, c.text);
  }
}

TEST(Utf16Codec, EncodesIllFormedUtf8AsReplacementCharacter) {
  // 0xFF can never start a UTF-8 sequence, so it becomes U+FFFD, and utf16_units has to count that
  // replacement as one unit.
  EXPECT_EQ(encode_utf16_be("a\xFF"), (std::vector<std::uint8_t>{0x00, 0x61, 0xFF, 0xFD}));
  EXPECT_EQ(utf16_units("a\xFF"), 2u);
}

TEST(Utf16Codec, RejectsOddLengthsAndUnpairedSurrogates) {
  struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  // A high surrogate such as 0xD83C needs a low one right after it; the rows break this by ending
  // the input, by a letter and by a second high surrogate.
  const std::vector<BrokenCase> cases = {
      {"odd length", {0x00, 0x61, 0x00}, "UTF-16 byte length must be even"},
      {"lone low surrogate", {0xDC, 0x00}, "invalid utf-16: lone surrogate found"},
      {"high surrogate at the end",
       {0x00, 0x61, 0xD8, 0x3C},
       "invalid utf-16: lone surrogate found"},
      {"high surrogate before a letter",
       {0xD8, 0x3C, 0x00, 0x61},
       "invalid utf-16: lone surrogate found"},
      {"two high surrogates", {0xD8, 0x3C, 0xD8, 0x3C}, "invalid utf-16: lone surrogate found"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_utf16_be(c.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

}  // namespace
}  // namespace tavix::serato
