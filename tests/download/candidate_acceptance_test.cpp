// Which ranked candidates may be downloaded as the track, on top of their score.
#include "download/slskd/candidate_acceptance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavix::slskd {
namespace {

// The extension is not taken from the name: a caller that passes only a path gets "mp3", even for
// a .flac file.
SoulseekCandidate file(std::string filename, std::string extension = "mp3") {
  SoulseekCandidate candidate;
  candidate.username = "peer";
  candidate.filename = std::move(filename);
  candidate.extension = std::move(extension);
  candidate.size = 1;
  return candidate;
}

// Relies on the scorer returning an entry for the candidate however low its score; front() on an
// empty list would be undefined.
ScoredCandidate scored(const TrackToFind& track, SoulseekCandidate candidate) {
  auto list = score_search_candidates(track, {std::move(candidate)});
  return std::move(list.front());
}

TEST(CandidateAcceptanceTest, ArtistInThePathAndNoOtherRecording) {
  // The last value is the track's duration in milliseconds; 0 means unknown, so length plays no
  // part in this table.
  const TrackToFind closer{"Closer", {"Nine Inch Nails"}, "The Downward Spiral", 0};
  const TrackToFind baile{"Baile", {"DJ Zeca"}, "", 0};
  const TrackToFind hello{"Hello", {"Adele"}, "25", 0};
  struct Case {
    const char* name;
    TrackToFind track;
    const char* filename;
    bool accepted;
  };
  // The score alone would let many of the refused files through. By the weights in
  // candidate_ranking_test.cpp a title without its artist earns 0.6, above the 0.55 minimum, so
  // the artist must be required separately: more than half of one artist's words have to be in the
  // path. Two of "Nine Inch Nails" pass (2/3); one of "DJ Zeca" is exactly half and fails. An
  // artist such as "?!" has no words, so nothing is required of the path.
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
      {"a karaoke folder", hello, "@@f\\Karaoke Night\\Adele - Hello.mp3", false},
      {"a live take of the plain title", hello, "@@f\\Adele - Hello (Live).mp3", false},
      {"radio edit keeps its multipliers", hello, "@@f\\Adele - Hello (Radio Edit).mp3", true},
      {"artist in the path, score below the minimum", hello, "@@f\\Adele\\Hello (Live) (Remix).mp3",
       false},
  };
  // Words of another recording count from the start of a word: "Covers" refuses a file,
  // "Rediscovered" does not. "(Live)" costs the score one factor of 0.85 and is refused, while
  // "(Radio Edit)" costs two, 0.7225, and is accepted, so the kind of version decides here and not
  // the size of the penalty.
  for (const Case& c : cases) {
    EXPECT_EQ(is_acceptable_candidate(c.track, scored(c.track, file(c.filename))), c.accepted)
        << c.name;
  }
}

// A file of a share listing, with the length (seconds) its peer sent.
struct Listed {
  const char* path;
  // In whole seconds, while the track's duration is in milliseconds: 208 here matches 208'000
  // there.
  std::optional<std::uint32_t> length;
};

// Real share listings, in the naming styles peers keep, and the file the DJ wants of each (""
// for "not found"). Each runs as the peers sent it and again with no length at all, as many
// peers send; `without_lengths` says where that changes the choice.
TEST(CandidateAcceptanceTest, ShareListingsGiveTheRecordingAskedFor) {
  // Length cannot tell these versions apart: the W&W remix at 212 s is only 4 s from the track's
  // 208, inside the 6 s that candidate_ranking_test.cpp allows a track of 200 s. The words in the
  // name have to refuse it, which is why the result is the same when no lengths are sent.
  const TrackToFind down{"Don't Let Me Down", {"The Chainsmokers", "Daya"}, "Collage", 208'000};
  // The studio title, against live takes. A "(Live)" in an album folder refuses a file just as one
  // in its own name does, while "Alive" in a folder does not count as the word.
  const TrackToFind wonderwall{
      "Wonderwall", {"Oasis"}, "(What's The Story) Morning Glory? (Remastered)", 258'000};
  // The opposite direction: a live title must not be given a studio take. The duration of 0 keeps
  // length out of the choice in both runs, so only the words and folders of the path can decide.
  const TrackToFind wonderwall_live{"Wonderwall (Live)", {"Oasis"}, "Familiar To Millions", 0};
  // Here the wrong file looks better on paper: the tribute band's path holds both title and
  // artist, its length is 1 s off, and FLAC would win over MP3 at equal scores. The artist's MP3
  // must still be taken.
  const TrackToFind hello{"Hello", {"Adele"}, "25", 295'000};
  // Credits two artists, so "ft. Daddy Yankee" in a file name is expected, while a guest missing
  // from the credit marks another recording. That file loses to the album's MP3 although it is a
  // FLAC and 1 s from the track's length.
  const TrackToFind despacito{"Despacito", {"Luis Fonsi", "Daddy Yankee"}, "VIDA", 229'000};
  struct Case {
    const char* name;
    TrackToFind track;
    // In the order the peers' replies would arrive.
    std::vector<Listed> listing;
    // The whole path, compared exactly with the chosen candidate's filename.
    const char* taken;
    // Set only for the Adele file of 180 s against a track of 295 s. A length outside the
    // tolerance multiplies a full score by 0.6, which still reaches 0.55, so the refusal shows
    // that acceptance weighs length itself. Once the length is gone, nothing speaks against the
    // file.
    const char* without_lengths = nullptr;  // none: the same as `taken`
  };
  // The artist cases pull both ways. A missing "The", "ACDC" for "AC/DC", plain letters for "å"
  // and "ø", and "Bob Marley" alone out of a joint credit must all be recognised; "Ziggy Marley"
  // and "Arcade Fire" share just one word with the credit and must not be. "Coverdale" begins with
  // "cover", but a word of the artist's own name is no sign of another recording. "Hell Freezes
  // Over" shows that the live title's own album folder will do where the path lacks the word
  // "live".
  const std::vector<Case> cases = {
      {"a remix for the plain title",
       down,
       {{"@@kx\\Music\\The Chainsmokers - Don't Let Me Down (W&W Remix).mp3", 212}},
       ""},
      {"an extended mix",
       down,
       {{"@@kx\\EDM 2016\\The Chainsmokers, Daya - Don't Let Me Down (Extended Mix).mp3", 214}},
       ""},
      {"a club mix",
       down,
       {{"@@kx\\The Chainsmokers ft. Daya - Don't Let Me Down (Club Mix).flac", 210}},
       ""},
      {"an acapella",
       down,
       {{"@@kx\\Acapellas\\The Chainsmokers - Don't Let Me Down (Acapella).wav", 200}},
       ""},
      {"the album take beside a remix",
       down,
       {{"@@kx\\The Chainsmokers - Don't Let Me Down (Illenium Remix).flac", 219},
        {"@@zz\\The Chainsmokers\\Collage\\03 - Don't Let Me Down (feat. Daya).mp3", 208}},
       "@@zz\\The Chainsmokers\\Collage\\03 - Don't Let Me Down (feat. Daya).mp3"},
      {"a live take for the studio title",
       wonderwall,
       {{"@@o\\Oasis - Wonderwall (Live at Knebworth).mp3", 262}},
       ""},
      {"a live album's folder",
       wonderwall,
       {{"@@o\\Oasis\\Familiar To Millions (Live)\\07 Wonderwall.mp3", 270}},
       ""},
      {"the studio take beside a live one",
       wonderwall,
       {{"@@o\\Oasis - Wonderwall (Live at Knebworth).flac", 262},
        {"@@p\\Oasis\\(What's The Story) Morning Glory\\03 Wonderwall.mp3", 258}},
       "@@p\\Oasis\\(What's The Story) Morning Glory\\03 Wonderwall.mp3"},
      {"the studio take for a live title",
       wonderwall_live,
       {{"@@p\\Oasis - Wonderwall.mp3", 258},
        {"@@p\\Oasis\\Morning Glory\\03 Wonderwall.mp3", 258}},
       ""},
      {"a live take for a live title",
       wonderwall_live,
       {{"@@p\\Oasis\\(What's The Story) Morning Glory\\03 Wonderwall.mp3", 258},
        {"@@o\\Oasis - Wonderwall (Live at Knebworth).mp3", 262}},
       "@@o\\Oasis - Wonderwall (Live at Knebworth).mp3"},
      {"a live title from its live album's folder",
       {"Hotel California - Live On MTV, 1994", {"Eagles"}, "Hell Freezes Over", 429'000},
       {{"@@e\\Eagles\\Eagles - Hotel California (Remastered).mp3", 391},
        {"@@e\\Eagles\\Hell Freezes Over\\06 Hotel California.mp3", 429}},
       "@@e\\Eagles\\Hell Freezes Over\\06 Hotel California.mp3"},
      {"Alive in a folder is no live",
       {"Jeremy", {"Pearl Jam"}, "Ten", 318'000},
       {{"@@j\\Pearl Jam\\Ten (Alive Edition)\\06 Jeremy.flac", 318}},
       "@@j\\Pearl Jam\\Ten (Alive Edition)\\06 Jeremy.flac"},
      {"a tribute band's FLAC beside the artist's MP3",
       hello,
       {{"@@t\\Adele Tribute Band\\Greatest\\Hello.flac", 296},
        {"@@a\\Adele\\25\\01 - Hello.mp3", 295}},
       "@@a\\Adele\\25\\01 - Hello.mp3"},
      {"the artist's own name holds a word of another recording",
       {"Pride and Joy", {"Coverdale \xE2\x80\xA2 Page"}, "Coverdale \xE2\x80\xA2 Page", 213'000},
       {{"@@w\\Coverdale-Page\\02 Coverdale Page - Pride and Joy.mp3", 213}},
       "@@w\\Coverdale-Page\\02 Coverdale Page - Pride and Joy.mp3"},
      {"a karaoke collection's folder",
       hello,
       {{"@@k\\Karaoke Hits Vol. 3\\CD1\\Adele - Hello.mp3", 296}},
       ""},
      {"an artist's own file far from the track's length",
       hello,
       {{"@@a\\Adele - Hello.mp3", 180}},
       "",
       "@@a\\Adele - Hello.mp3"},
      {"a guest who is not the track's",
       despacito,
       {{"@@d\\Luis Fonsi - Despacito (feat. Justin Bieber).flac", 228},
        {"@@e\\Luis Fonsi\\VIDA\\03 Despacito.mp3", 229}},
       "@@e\\Luis Fonsi\\VIDA\\03 Despacito.mp3"},
      {"a guest who is",
       despacito,
       {{"@@d\\Luis Fonsi ft. Daddy Yankee - Despacito.flac", 229}},
       "@@d\\Luis Fonsi ft. Daddy Yankee - Despacito.flac"},
      {"a guest named in the title",
       {"Despacito - Remix", {"Luis Fonsi", "Daddy Yankee", "Justin Bieber"}, "", 229'000},
       {{"@@d\\Luis Fonsi - Despacito (feat. Justin Bieber) (Remix).mp3", 228}},
       "@@d\\Luis Fonsi - Despacito (feat. Justin Bieber) (Remix).mp3"},
      {"a remastered title from the album's file",
       {"Bohemian Rhapsody - Remastered 2011",
        {"Queen"},
        "A Night At The Opera (2011 Remaster)",
        354'000},
       {{"@@q\\Queen\\A Night At The Opera\\11 Bohemian Rhapsody.flac", 355}},
       "@@q\\Queen\\A Night At The Opera\\11 Bohemian Rhapsody.flac"},
      {"a featuring title from the album's file",
       {"Hey Mama (feat. Nicki Minaj, Bebe Rexha & Afrojack)",
        {"David Guetta", "Nicki Minaj", "Bebe Rexha", "Afrojack"},
        "Listen",
        192'000},
       {{"@@g\\David Guetta\\Listen\\05 Hey Mama.flac", 193}},
       "@@g\\David Guetta\\Listen\\05 Hey Mama.flac"},
      {"a soundtrack title",
       {"Hold My Hand - From \xE2\x80\x9CTop Gun: Maverick\xE2\x80\x9D",
        {"Lady Gaga"},
        "",
        226'000},
       {{"@@h\\Lady Gaga\\Top Gun Maverick OST\\01 Hold My Hand.mp3", 226}},
       "@@h\\Lady Gaga\\Top Gun Maverick OST\\01 Hold My Hand.mp3"},
      {"a radio edit title from the single's file",
       {"Levels - Radio Edit", {"Avicii"}, "Levels", 199'000},
       {{"@@v\\Avicii\\Levels\\01 Levels.mp3", 199}},
       "@@v\\Avicii\\Levels\\01 Levels.mp3"},
      {"no leading The",
       {"Mr. Brightside", {"The Killers"}, "Hot Fuss", 222'000},
       {{"@@k\\Killers\\Hot Fuss\\02 Mr. Brightside.mp3", 223}},
       "@@k\\Killers\\Hot Fuss\\02 Mr. Brightside.mp3"},
      {"a name written together",
       {"Back In Black", {"AC/DC"}, "Back In Black", 255'000},
       {{"@@r\\ACDC\\Back In Black\\06 Back In Black.flac", 255}},
       "@@r\\ACDC\\Back In Black\\06 Back In Black.flac"},
      {"one artist of a band's credit",
       {"Is This Love", {"Bob Marley & The Wailers"}, "Kaya", 232'000},
       {{"@@b\\Bob Marley\\Legend\\02 Is This Love.mp3", 231}},
       "@@b\\Bob Marley\\Legend\\02 Is This Love.mp3"},
      {"a relative's name is not the credit",
       {"Is This Love", {"Bob Marley & The Wailers"}, "Kaya", 232'000},
       {{"@@b\\Ziggy Marley\\Is This Love.mp3", 231}},
       ""},
      {"a short word of a credit does not stand alone",
       {"September", {"Earth, Wind & Fire"}, "", 215'000},
       {{"@@s\\Arcade Fire\\September.mp3", 215}},
       ""},
      {"letters outside the common accents",
       {"Beggin'", {"M\xC3\xA5neskin"}, "Chosen", 211'000},
       {{"@@m\\Maneskin - Beggin.mp3", 212}},
       "@@m\\Maneskin - Beggin.mp3"},
      {"a slashed o",
       {"Eple", {"R\xC3\xB8yksopp"}, "Melody A.M.", 220'000},
       {{"@@m\\Royksopp\\Melody AM\\03 Eple.mp3", 220}},
       "@@m\\Royksopp\\Melody AM\\03 Eple.mp3"},
  };
  for (const Case& c : cases) {
    // Both runs must pass, so a rule that leans on length alone to reject a wrong version fails in
    // the second one.
    for (const bool with_lengths : {true, false}) {
      std::vector<SoulseekCandidate> listing;
      for (const Listed& listed : c.listing) {
        const std::string path = listed.path;
        // Unlike the table above, this one needs the real extension, because quality takes part in
        // the choice. The last dot is used, so "02 Mr. Brightside.mp3" gives "mp3". A path without
        // a dot would yield the whole path as its extension.
        SoulseekCandidate candidate = file(path, path.substr(path.rfind('.') + 1));
        if (with_lengths) candidate.length = listed.length;
        // The list is built anew for each run because choose_candidate is handed it by move.
        listing.push_back(std::move(candidate));
      }
      // A null `without_lengths` falls back to `taken`; an empty string there would instead demand
      // that nothing be chosen.
      const std::string wanted =
          with_lengths || c.without_lengths == nullptr ? c.taken : c.without_lengths;
      const auto chosen = choose_candidate(c.track, std::move(listing));
      // No choice becomes an empty string, the same value the table uses for "not found", so one
      // comparison covers both outcomes.
      EXPECT_EQ(chosen ? chosen->candidate.filename : std::string(), wanted)
          << c.name << (with_lengths ? "" : ", no lengths");
    }
  }
}

TEST(CandidateAcceptanceTest, TheBestAcceptableRankIsChosen) {
  const TrackToFind closer{"Closer", {"Nine Inch Nails"}, "", 0};
  // Both score 0.6; the FLAC ranks first on quality, but its artist is another.
  const auto chosen =
      choose_candidate(closer, {file("@@c\\Nine Inch Nails\\Closer.mp3"),
                                file("@@a\\The Chainsmokers - Closer.flac", "flac")});
  // Stops the test here if nothing was chosen, since the next line dereferences the optional.
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->candidate.filename, "@@c\\Nine Inch Nails\\Closer.mp3");

  // With the refused file alone there is no choice at all: the best of a bad list is not taken as
  // a fallback. An empty list ends the same way.
  EXPECT_FALSE(choose_candidate(closer, {file("@@a\\The Chainsmokers - Closer.flac", "flac")}));
  EXPECT_FALSE(choose_candidate(closer, {}));
}

}  // namespace
}  // namespace tavix::slskd
