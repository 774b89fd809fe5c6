/*
 * Checks UTF-8 validation, repair, decoding and encoding with tables of byte strings. Repair and
 * decoding have to agree on how many bytes an ill-formed sequence takes, since each such sequence
 * becomes a single replacement character. The tables therefore repeat some bad inputs for both,
 * and a change to that rule must be made in both.
 */
#include "lib/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// For valid input `repaired` equals `text`, so repair must leave good text untouched. `text` is a
// std::string because one case holds a NUL byte, which would end a C string early.
struct TextCase {
  const char* name;
  std::string text;
  bool valid;
  std::string repaired;
};

// A truncated sequence is replaced as one unit as far as its bytes were a possible start: F0 90 80
// before "W" gives one replacement. Where the second byte is already impossible, each byte counts
// alone: E0 must be followed by A0 to BF, so E0 80 80 gives three.
TEST(Utf8Text, ChecksAndRepairsWithOneReplacementPerIllFormedSequence) {
  const std::string r = kReplacement;
  const std::vector<TextCase> cases = {
      {"empty", "", true, ""},
      {"plain ASCII", "Deep House 2024", true, "Deep House 2024"},
      {"embedded NUL", std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"two-byte letters", "Beyonc\xC3\xA9", true, "Beyonc\xC3\xA9"},
      {"three-byte sign", "\xE2\x82\xAC 5", true, "\xE2\x82\xAC 5"},
      {"four-byte symbol", "\xF0\x9F\x8E\xB5", true, "\xF0\x9F\x8E\xB5"},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"a real replacement character", "a" + r, true, "a" + r},
      {"Latin-1 byte before a space", "caf\xE9 au lait", false, "caf" + r + " au lait"},
      {"Latin-1 byte at the end", "caf\xE9", false, "caf" + r},
      {"lone continuation byte", "\x80x", false, r + "x"},
      {"byte that never starts a sequence", "a\xFF", false, "a" + r},
      {"overlong slash", "\xC0\xAF", false, r + r},
      {"overlong three-byte form", "\xE0\x80\x80", false, r + r + r},
      {"surrogate", "\xED\xA0\x80", false, r + r + r},
      {"above the highest scalar value", "\xF4\x90\x80\x80", false, r + r + r + r},
      {"truncated four-byte sequence", "Hello \xF0\x90\x80World", false, "Hello " + r + "World"},
      {"truncated at the end", "a\xE2\x82", false, "a" + r},
      {"two truncated sequences", "\xE2\x82\xE2\x82", false, r + r},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    EXPECT_EQ(to_valid_utf8(c.text), c.repaired);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.text)));
  }
}

// `offsets[i]` is the position after `code_points[i]` was read, so the two lists have equal length
// and the last offset is the size of the text.
struct WalkCase {
  const char* name;
  std::string text;
  std::vector<char32_t> code_points;
  std::vector<std::size_t> offsets;
};

// In the first case the characters take 1, 2, 3 and 4 bytes, so the offsets add up to 1, 3, 6 and
// 10.
TEST(Utf8Walk, YieldsCodePointsAndMovesPastWhatEachOneTook) {
  const std::vector<WalkCase> cases = {
      {"one of each length",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5",
       {U'a', 0xE9, 0x20AC, 0x1F3B5},
       {1, 3, 6, 10}},
      {"bad lead takes one byte", "\xFFz", {kReplacementCharacter, U'z'}, {1, 2}},
      {"truncated sequence takes its valid start",
       "\xE2\x82x",
       {kReplacementCharacter, U'x'},
       {2, 3}},
      {"surrogate lead takes one byte",
       "\xED\xA0",
       {kReplacementCharacter, kReplacementCharacter},
       {1, 2}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> code_points;
    std::vector<std::size_t> offsets;
    std::size_t offset = 0;
    // The loop ends only because each call moves `offset` forward by at least one byte, even on a
    // bad one.
    while (offset < c.text.size()) {
      code_points.push_back(next_code_point(c.text, offset));
      offsets.push_back(offset);
    }
    EXPECT_EQ(code_points, c.code_points);
    EXPECT_EQ(offsets, c.offsets);
  }
}

struct EncodeCase {
  char32_t code_point;
  std::string bytes;
};

// The values sit on both sides of each change in length: 0x7F takes one byte and 0x80 two, 0x7FF
// two and 0x800 three, 0xFFFF three and 0x10000 four.
TEST(Utf8Encode, AppendsTheShortestFormAtEachLengthBoundary) {
  const std::vector<EncodeCase> cases = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, kReplacement},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code_point));
    // The starting "x" must survive, which shows that the function appends and does not overwrite.
    std::string out = "x";
    append_utf8(c.code_point, out);
    EXPECT_EQ(out, "x" + c.bytes);
  }
}

}  // namespace
}  // namespace tavix
