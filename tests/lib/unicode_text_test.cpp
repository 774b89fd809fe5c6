#include "lib/unicode_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

namespace tavix {
namespace {

TEST(UnicodeTextTest, CaseMappingsAreFullUnicode) {
  EXPECT_EQ(upper_case("flac"), "FLAC");
  EXPECT_EQ(upper_case("\u00DF"), "SS");
  EXPECT_EQ(lower_case("MP3"), "mp3");
  EXPECT_EQ(lower_case("FL\u00C4C"), "fl\u00E4c");
  EXPECT_EQ(lower_case("\u039F\u0394\u039F\u03A3"), "\u03BF\u03B4\u03BF\u03C2");  // final sigma
  EXPECT_EQ(lower_case("I\u0130"), "ii\u0307");  // the root locale, not Turkish
}

// A Mac writes names decomposed, Windows and Linux programs mostly composed.
TEST(UnicodeTextTest, TheComposedFormIsOneTextForBothEncodingsOfAName) {
  EXPECT_EQ(composed_form("Forro\u0301"), "Forr\u00F3");
  EXPECT_EQ(composed_form("Forr\u00F3"), "Forr\u00F3");
  EXPECT_EQ(composed_form("\u1100\u1161"), "\uAC00");  // Hangul jamo
  EXPECT_EQ(composed_form("A%%B.crate"), "A%%B.crate");
  EXPECT_EQ(composed_form("a\xFF"), "a\uFFFD");
}

TEST(UnicodeTextTest, LettersAndDigitsAreAlphabeticOrNumbers) {
  struct Case {
    char32_t code_point;
    bool letter_or_digit;
  };
  const Case cases[] = {
      {U'a', true},     // ASCII letters and digits
      {U'Z', true},     //
      {U'0', true},     //
      {U'_', false},    // ASCII punctuation and space
      {U'\'', false},   //
      {U' ', false},    //
      {0x00E9, true},   // é
      {0x0301, false},  // a combining acute accent
      {0x216B, true},   // Ⅻ, a letter number
      {0x00BD, true},   // ½, another number
      {0x0663, true},   // an Arabic-Indic digit
      {0x6771, true},   // 東
      {0x00A0, false},  // no-break space
      {0xFFFD, false},  // the replacement character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_letter_or_digit(c.code_point), c.letter_or_digit)
        << std::hex << static_cast<std::uint32_t>(c.code_point);
  }
}

}  // namespace
}  // namespace tavix
