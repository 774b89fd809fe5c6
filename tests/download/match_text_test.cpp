// The normalization by which track titles, artists and remote file names are matched.
#include "download/slskd/match_text.h"

#include <gtest/gtest.h>

namespace tavix::slskd {
namespace {

TEST(MatchTextTest, NormalizedForms) {
  struct Case {
    const char* input;
    const char* normalized;
  };
  const Case cases[] = {
      {"Night Drive (feat. X)", "night drive x"},
      {"Artist ft. Guest", "artist guest"},
      {"DJ Zeca ft Ana", "dj zeca ana"},
      {"Featuring", "uring"},  // "feat" inside the word
      {"Left Soft", "le so"},  // "ft" inside words
      {"Aftermath", "a ermath"},
      {"feat.ft.", ""},
      {"João com Maria", "joao maria"},
      {"Com Amor", "com amor"},  // " com " needs a space before
      {"Falcom Records", "falcom records"},
      {"a com com b", "a com b"},  // replacements do not overlap
      {"AÇÃO Ñandú MÚSICA", "acao nandu musica"},
      {"àáâãä ç èéêë ìíîï ñ òóôõö ùúûü", "aaaaa c eeee iiii n ooooo uuuu"},
      {"Å Æ Ð Ø Ý Ÿ", "å æ ð ø ý ÿ"},  // outside the fold table
      {"e\u0301", "e"},                // a combining mark is no letter
      {"ΟΔΟΣ", "οδος"},
      {"Rock'n'Roll!!", "rock n roll"},
      {"  a\t\u00A0b\u3000 ", "a b"},
      {"Ⅻ ½ ٣ 東京", "ⅻ ½ ٣ 東京"},
      {"Track_01-(Live)", "track 01 live"},
      {"!!!", ""},
      {"", ""},
      {"bad \xFF byte", "bad byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_match_text(c.input), c.normalized) << c.input;
}

TEST(MatchTextTest, ArtistNamesFoldEveryLatinLetter) {
  struct Case {
    const char* input;
    const char* normalized;
  };
  const Case cases[] = {
      {"Måneskin", "maneskin"},
      {"Røyksopp", "royksopp"},
      {"Sigur Rós", "sigur ros"},
      {"Æther Œuvre Straße", "aether oeuvre strasse"},
      {"Łódź Kıraç Barış Doğan", "lodz kirac baris dogan"},
      {"Dvořák Ýmir Ÿ", "dvorak ymir y"},
      {"Þór Ðorđe", "thor dorde"},
      {"MØ feat. Diplo", "mo diplo"},
      {"ΟΔΟΣ 東京", "οδος 東京"},  // no Latin letter to fold
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_artist_text(c.input), c.normalized) << c.input;
  EXPECT_EQ(artist_match_tokens("Måneskin\\Teatro d'ira"),
            (std::set<std::string>{"maneskin", "teatro", "d", "ira"}));
  EXPECT_EQ(normalize_match_text("Måneskin"), "måneskin") << "titles keep the common fold only";
}

TEST(MatchTextTest, TokensAreTheDistinctWords) {
  EXPECT_EQ(match_tokens("Ana a ANA b"), (std::set<std::string>{"ana", "a", "b"}));
  EXPECT_EQ(match_tokens("(feat.)"), (std::set<std::string>{""}));
  EXPECT_EQ(match_tokens(""), (std::set<std::string>{""}));
}

}  // namespace
}  // namespace tavix::slskd
