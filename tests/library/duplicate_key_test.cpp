// The normalized text by which artists and titles are compared.
#include "library/duplicate_key.h"

#include <gtest/gtest.h>

namespace tavix::library {
namespace {

TEST(DuplicateKeyTest, KeyTexts) {
  struct Case {
    const char* input;
    const char* key;
  };
  const Case cases[] = {
      {"Night Drive (feat. X)", "night drive"},
      {"Blue Harbour", "blue harbour"},
      {"AB/CD", "ab cd"},
      {"Rock N' Stone", "rock n stone"},
      {"ΟΔΟΣ", "οδος"},  // final sigma
      {"İ", "i"},        // full mapping gives i and U+0307, a mark that is not Alphabetic
      {"feat.Other", "feat other"},  // not a featuring word: its letters are featother
      {"feat. Someone", ""},
      {"Artist feat. Other", "artist"},
      {"ARTIST (Ft Other)", "artist"},
      {"Song featuring: B", "song"},
      {"Song F.T. B", "song"},
      {"Renée", "renée"},
      {"Renee", "renee"},
      {"  Two\u00A0\u2003 Spaces\t", "two spaces"},  // White_Space beyond ASCII
      {"Ⅻ ½ ٣", "ⅻ ½ ٣"},                            // Nl, No and Nd numbers
      {"东京 ★ Café", "东京 café"},                  // a symbol separates words
      {"x\u0301", "x"},                              // a non-Alphabetic mark is dropped
      {"Forro\u0301", "forr\u00F3"},                 // NFD, as a Mac writes it, is composed
      {"FORR\u00D3", "forr\u00F3"},                  // and meets NFC
      {"C\u0327a\u0303o", "\u00E7\u00E3o"},          // a mark on each of two letters
      {"FORRO\u0301", "forr\u00F3"},                 // upper case and NFD
      {"---", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(duplicate_key_text(c.input), c.key) << c.input;
}

TEST(DuplicateKeyTest, FiltersDropOrReplaceWhatIsNotAlphanumeric) {
  EXPECT_EQ(alnum_only("(feat."), "feat");
  EXPECT_EQ(alnum_or_space("(feat."), " feat ");
  EXPECT_EQ(alnum_or_space("Ação!"), "Ação ");
  // Ill-formed bytes are not letters.
  EXPECT_EQ(alnum_only("a\xFF"
                       "b"),
            "ab");
}

}  // namespace
}  // namespace tavix::library
