// The notes after a Spotify title that the match and the queries set aside.
#include "download/slskd/title_notes.h"

#include <gtest/gtest.h>

namespace tavix::slskd {
namespace {

// Covers notes after a dash and notes in round or square brackets. An expected text equal to the
// title means that nothing may be removed.
TEST(TitleNotesTest, SpotifyNotesGoOtherPartsStay) {
  struct Case {
    const char* title;
    const char* without;
  };
  // Notes can be stacked: "Under Pressure (feat. David Bowie) - Remastered 2011" loses both. A
  // marker word is enough even with more text after it, so "Live Aid" goes, while "Parte 2" and
  // "Hate" hold no marker and stay. A bracket that is never closed, as in "Song (feat.", is left
  // alone.
  const Case cases[] = {
      {"Bohemian Rhapsody - Remastered 2011", "Bohemian Rhapsody"},
      {"Bohemian Rhapsody - 2011 Remaster", "Bohemian Rhapsody"},
      {"Garota de Ipanema - Remasterizado", "Garota de Ipanema"},
      {"Levels - Radio Edit", "Levels"},
      {"Hold My Hand - From \xE2\x80\x9CTop Gun: Maverick\xE2\x80\x9D", "Hold My Hand"},
      {"Skyfall - From \"Skyfall\" Soundtrack", "Skyfall"},
      {"Hey Mama (feat. Nicki Minaj, Bebe Rexha & Afrojack)", "Hey Mama"},
      {"Stay (with Justin Bieber)", "Stay"},
      {"Song [ft. Guest]", "Song"},
      {"Under Pressure (feat. David Bowie) - Remastered 2011", "Under Pressure"},
      {"Wonderwall (Live)", "Wonderwall"},
      {"Evidências - Ao Vivo", "Evidências"},
      {"Bohemian Rhapsody - Live Aid", "Bohemian Rhapsody"},
      {"Despacito - Remix", "Despacito"},
      {"Don't Let Me Down - W&W Remix", "Don't Let Me Down - W&W Remix"},  // names the remixer
      {"Monstros (Parte 2)", "Monstros (Parte 2)"},
      {"Love - Hate", "Love - Hate"},
      {"Alive - Deliverance", "Alive - Deliverance"},  // whole words only
      {"(Live)", "(Live)"},                            // nothing would be left
      {"Song (feat.", "Song (feat."},
      {"", ""},
  };
  // Prints the title with a failure, as the cases have no names of their own.
  for (const Case& c : cases) EXPECT_EQ(title_without_notes(c.title), c.without) << c.title;
}

}  // namespace
}  // namespace tavix::slskd
