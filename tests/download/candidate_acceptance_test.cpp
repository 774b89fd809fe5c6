// Which ranked candidates may be downloaded as the track, on top of their score.
#include "download/slskd/candidate_acceptance.h"

#include <gtest/gtest.h>

namespace tavix::slskd {
namespace {

SoulseekCandidate file(std::string filename, std::string extension = "mp3") {
  SoulseekCandidate candidate;
  candidate.username = "peer";
  candidate.filename = std::move(filename);
  candidate.extension = std::move(extension);
  candidate.size = 1;
  return candidate;
}

ScoredCandidate scored(const TrackToFind& track, SoulseekCandidate candidate) {
  auto list = score_search_candidates(track, {std::move(candidate)});
  return std::move(list.front());
}

TEST(CandidateAcceptanceTest, ArtistInThePathAndNoOtherRecording) {
  const TrackToFind closer{"Closer", {"Nine Inch Nails"}, "The Downward Spiral", 0};
  const TrackToFind baile{"Baile", {"DJ Zeca"}, "", 0};
  const TrackToFind hello{"Hello", {"Adele"}, "25", 0};
  struct Case {
    const char* name;
    TrackToFind track;
    const char* filename;
    bool accepted;
  };
  const Case cases[] = {
      {"title alone, another artist", closer, "@@a\\Music\\02 - The Chainsmokers - Closer.mp3",
       false},
      {"artist in the folders", closer, "@@b\\Nine Inch Nails\\The Downward Spiral\\05 Closer.flac",
       true},
      {"folders after \"/\" count too", closer, "@@b/Nine Inch Nails/05 Closer.flac", true},
      {"two of the artist's three words", closer, "@@c\\Inch Nails\\Closer.mp3", true},
      {"one of the artist's three words", closer, "@@c\\Nails\\Closer.mp3", false},
      {"one word of two is not more than half", baile, "@@d\\DJ Marky\\Baile.mp3", false},
      {"both words of two", baile, "@@d\\Zeca, DJ\\Baile.mp3", true},
      {"second artist named",
       {"Baile", {"Ana", "DJ Zeca"}, "", 0},
       "@@d\\DJ Zeca - Baile.mp3",
       true},
      {"no artist: the title may do", {"Hello", {}, "", 0}, "@@e\\Someone - Hello.mp3", true},
      {"an artist without words is no artist",
       {"Hello", {"?!"}, "", 0},
       "@@e\\X - Hello.mp3",
       true},
      {"karaoke, instrumental, cover", hello, "@@f\\Adele - Hello (Karaoke Instrumental Cover).mp3",
       false},
      {"nightcore", hello, "@@f\\Adele - Hello (Nightcore).mp3", false},
      {"sped up", hello, "@@f\\Adele - Hello (Sped-Up).mp3", false},
      {"slowed", hello, "@@f\\Adele - Hello [slowed + reverb].mp3", false},
      {"instrumental alone", hello, "@@f\\Adele - Hello (Instrumental).mp3", false},
      {"a word that begins with cover", hello, "@@f\\Adele - Hello (Covers).mp3", false},
      {"cover inside another word", hello, "@@f\\Adele - Hello (Rediscovered).mp3", true},
      {"the title holds the word",
       {"Hello (Karaoke Version)", {"Adele"}, "", 0},
       "@@f\\Adele - Hello (Karaoke Version).mp3",
       true},
      {"only in the folders", hello, "@@f\\Karaoke Night\\Adele - Hello.mp3", true},
      {"live keeps its multiplier", hello, "@@f\\Adele - Hello (Live).mp3", true},
      {"radio edit keeps its multipliers", hello, "@@f\\Adele - Hello (Radio Edit).mp3", true},
      {"artist in the path, score below the minimum", hello, "@@f\\Adele\\Hello (Live) (Remix).mp3",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_acceptable_candidate(c.track, scored(c.track, file(c.filename))), c.accepted)
        << c.name;
  }
}

TEST(CandidateAcceptanceTest, TheBestAcceptableRankIsChosen) {
  const TrackToFind closer{"Closer", {"Nine Inch Nails"}, "", 0};
  // Both score 0.6; the FLAC ranks first on quality, but its artist is another.
  const auto chosen =
      choose_candidate(closer, {file("@@c\\Nine Inch Nails\\Closer.mp3"),
                                file("@@a\\The Chainsmokers - Closer.flac", "flac")});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->candidate.filename, "@@c\\Nine Inch Nails\\Closer.mp3");

  EXPECT_FALSE(choose_candidate(closer, {file("@@a\\The Chainsmokers - Closer.flac", "flac")}));
  EXPECT_FALSE(choose_candidate(closer, {}));
}

}  // namespace
}  // namespace tavix::slskd
