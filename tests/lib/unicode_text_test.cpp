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

TEST(UnicodeTextTest, NfcComposesWhatHasAComposedForm) {
  struct Case {
    const char* text;
    const char* nfc;
  };
  const Case cases[] = {
      {"Forro\u0301", "Forr\u00F3"},         // as a Mac file system writes it
      {"Forr\u00F3", "Forr\u00F3"},          // already composed
      {"C\u0327a\u0303o", "\u00C7\u00E3o"},  // two marks on two letters
      {"x\u0301", "x\u0301"},                // no composed letter to become
      {"e\u0302\u0323", "\u1EC7"},           // marks put in canonical order first
      {"\u212B", "\u00C5"},                  // a singleton: the Angstrom sign
      {"\u1100\u1161", "\uAC00"},            // Hangul jamo
      {"a\xFF", "a\uFFFD"},                  // ill-formed
      {"A%%B.crate", "A%%B.crate"},          // ASCII
      {"Night Drive", "Night Drive"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nfc_text(c.text), c.nfc) << c.text;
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
