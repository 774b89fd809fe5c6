// Scoring, quality labels and the order of search candidates.
#include "download/slskd/candidate_ranking.h"

#include <gtest/gtest.h>

#include "download/slskd/candidate_quality.h"

namespace tavix::slskd {
namespace {

// The extension stays "mp3" whatever the name says, and the size, bit rate and queue keep their
// defaults, so the tests built on this helper vary only the path and the length.
SoulseekCandidate file(std::string filename, std::optional<std::uint32_t> length = {}) {
  SoulseekCandidate candidate;
  candidate.username = "peer";
  candidate.filename = std::move(filename);
  candidate.extension = "mp3";
  candidate.length = length;
  return candidate;
}

// Scores a list of one. Even a poor match must come back as an entry, or front() would have
// nothing to return.
ScoredCandidate scored(const TrackToFind& track, SoulseekCandidate candidate) {
  auto list = score_search_candidates(track, {std::move(candidate)});
  return std::move(list.front());
}

TEST(CandidateScoreTest, Scores) {
  const TrackToFind package{"Package", {"Courier"}, "", 0};
  struct Case {
    const char* name;
    TrackToFind track;
    SoulseekCandidate candidate;
    double score;
    std::vector<std::string> penalties;
  };
  // The score is 0.6 times the share of title words found in the base name, plus 0.4 times the
  // best artist's share of words found in the whole path, times 0.85 for each penalty word. "One
  // Two" holds two of three title words and there is no artist: 0.6 * 2/3 = 0.4. "Ana" is half of
  // "Ana Maria": 0.6 + 0.4 * 0.5 = 0.8. A title of punctuation has no words and earns nothing for
  // its part.
  const Case cases[] = {
      {"full match", package, file("@@x\\Music\\Courier - Package.mp3"), 1.0, {}},
      {"the artist in folders after \"/\"", package, file("Music/Courier/Package.mp3"), 1.0, {}},
      {"the title from the base name only", package, file("Courier\\Package\\other.mp3"), 0.4, {}},
      {"featuring marker on both sides",
       {"Song (feat. Guest)", {"Artist"}, "", 0},
       file("Artist - Song ft. Guest.mp3"),
       1.0,
       {}},
      {"feat inside words on both sides",
       {"Featuring Left", {"Soft Cell"}, "", 0},
       file("Soft Cell - Featuring Left.flac"),
       1.0,
       {}},
      {"accents and case", {"Ação", {"JOÃO"}, "", 0}, file("joao - acao.mp3"), 1.0, {}},
      {"part of the title", {"One Two Three", {}, "", 0}, file("One Two.mp3"), 0.4, {}},
      {"best of several artists",
       {"X", {"Nobody", "Ana Maria"}, "", 0},
       file("Ana - X.mp3"),
       0.6 + 0.4 * 0.5,
       {}},
      {"title of punctuation only",
       {"!!!", {"Courier"}, "", 0},
       file("Courier - !!!.mp3"),
       0.4,
       {}},
      {"Deliver holds live", package, file("Courier - Package (Deliver).mp3"), 0.85, {"live"}},
      {"radio edit is two words",
       package,
       file("Courier - Package (Radio Edit).mp3"),
       0.85 * 0.85,
       {"edit", "radio edit"}},
      {"several words",
       package,
       file("Courier - Package (Live Remix) [Sped Up].mp3"),
       0.85 * 0.85 * 0.85,
       {"live", "remix", "sped up"}},
      {"the title holds the word",
       {"Package (Remix)", {"Courier"}, "", 0},
       file("Courier - Package Remix.mp3"),
       1.0,
       {}},
      {"ao vivo", package, file("Courier - Package (Ao Vivo).mp3"), 0.85, {"ao vivo"}},
      {"Spotify's note set aside",
       {"Song - Remastered 2011", {"Artist"}, "Album", 0},
       file("@@x\\Artist\\Album\\05 Song.flac"),
       1.0,
       {}},
      {"a note still spares its version the penalties",
       {"Levels - Radio Edit", {"Avicii"}, "", 0},
       file("Avicii - Levels (Radio Edit).mp3"),
       1.0,
       {}},
      {"an artist's forms", {"X", {"The Killers", "AC/DC"}, "", 0}, file("ACDC - X.mp3"), 1.0, {}},
  };
  for (const Case& c : cases) {
    const ScoredCandidate result = scored(c.track, c.candidate);
    EXPECT_DOUBLE_EQ(result.score, c.score) << c.name;
    // The vectors are compared in order as well as content. Penalties match inside words and may
    // overlap: "Deliver" counts as "live", and "Radio Edit" is charged for both "edit" and "radio
    // edit", giving 0.7225. A word that the title itself holds is not charged.
    EXPECT_EQ(result.penalties, c.penalties) << c.name;
  }
}

TEST(CandidateScoreTest, DurationTolerance) {
  struct Case {
    std::uint64_t duration_ms;
    std::optional<std::uint32_t> length;
    bool penalized;
  };
  // The tolerance is 3% of the track but at least 3 s: 200 s allows 6, while 60 s would allow just
  // 1.8 and is raised to 3. At 200.5 s the limit is 6.015, so 195 (5.5 off) passes and 194 (6.5
  // off) does not; cutting the track to whole seconds would wrongly let 194 in.
  const Case cases[] = {
      {200'000, 206, false},
      {200'000, 194, false},  // 6 s, exactly the tolerance
      {200'000, 207, true},
      {200'000, 193, true},
      {60'000, 63, false},
      {60'000, 64, true},  // at least 3 s
      {200'500, 195, false},
      {200'500, 194, true},            // fractions of the track count
      {0, 999, false},                 // no track duration
      {200'000, std::nullopt, false},  // no file length
  };
  for (const Case& c : cases) {
    const TrackToFind track{"Package", {"Courier"}, "", c.duration_ms};
    const double score = scored(track, file("Courier - Package.mp3", c.length)).score;
    // A length outside the tolerance multiplies the full score of 1.0 by 0.6, however far off it
    // is.
    EXPECT_DOUBLE_EQ(score, c.penalized ? 0.6 : 1.0)
        << c.duration_ms << " ms against " << c.length.value_or(0) << " s";
  }
}

TEST(CandidateScoreTest, TheThresholdIsInclusive) {
  EXPECT_TRUE(reaches_min_match_score(0.55));
  // The nearest double below 0.55, so the comparison has no rounding slack.
  EXPECT_FALSE(reaches_min_match_score(0.5499999999999999));
  // One word of four in the title and the whole artist: exactly 0.55.
  const TrackToFind track{"Alpha Beta Gamma Delta", {"Courier"}, "", 0};
  // 0.6 * 1/4 + 0.4 * 1 = 0.15 + 0.4.
  EXPECT_TRUE(reaches_min_match_score(scored(track, file("Courier - Alpha.mp3")).score));
  // Three words of four and one artist word of four: 0.5499999999999999.
  const TrackToFind near{"Alpha Beta Gamma Delta", {"Ana Bia Caio Duda"}, "", 0};
  // On paper this is 0.45 + 0.1, also 0.55, but the sum in doubles falls just short. Rearranging
  // the score's arithmetic can therefore move a candidate across the threshold, even when the
  // formula stays equal.
  EXPECT_FALSE(reaches_min_match_score(scored(near, file("Ana - Alpha Beta Gamma.mp3")).score));
}

TEST(CandidateQualityTest, RanksAndLabels) {
  struct Case {
    const char* extension;
    std::optional<std::uint32_t> bit_rate;
    std::optional<std::uint32_t> bit_depth;
    int rank;
    const char* label;
  };
  // A lower rank is better. For m4a a bit depth that is present, even 0, means ALAC; without one
  // the bit rate decides, and 255 misses the AAC rank that 256 reaches. MP3 labels name the step
  // reached, so 319 reads 256kbps and 500 reads 320kbps, while rates below 192 show their own
  // number. A bit rate of 0 counts as unknown, like a missing one. Extensions are matched in
  // either case.
  const Case cases[] = {
      {"flac", std::nullopt, std::nullopt, 0, "FLAC (sem perdas)"},
      {"FLAC", 900, 24, 0, "FLAC (sem perdas)"},
      {"m4a", std::nullopt, 16, 1, "ALAC (sem perdas)"},
      {"m4a", 320, 0, 1, "ALAC (sem perdas)"},  // any bit depth
      {"wav", std::nullopt, std::nullopt, 2, "WAV (sem perdas)"},
      {"Aiff", 1411, std::nullopt, 2, "AIFF (sem perdas)"},
      {"aif", std::nullopt, std::nullopt, 2, "AIF (sem perdas)"},
      {"mp3", 320, std::nullopt, 3, "MP3 320kbps"},
      {"MP3", 500, std::nullopt, 3, "MP3 320kbps"},
      {"m4a", 256, std::nullopt, 4, "AAC 256kbps"},
      {"aac", 320, std::nullopt, 4, "AAC 320kbps"},
      {"ogg", 500, std::nullopt, 5, "OGG 500kbps"},
      {"mp3", 256, std::nullopt, 6, "MP3 256kbps"},
      {"mp3", 319, std::nullopt, 6, "MP3 256kbps"},
      {"mp3", 192, std::nullopt, 7, "MP3 192kbps"},
      {"mp3", 191, std::nullopt, 8, "MP3 191kbps"},
      {"m4a", 255, std::nullopt, 8, "M4A 255kbps"},
      {"ogg", 128, std::nullopt, 8, "OGG 128kbps"},
      {"", 128, std::nullopt, 8, " 128kbps"},
      {"opus", 160, std::nullopt, 8, "OPUS 160kbps"},
      {"mp3", std::nullopt, std::nullopt, 9, "MP3 (qualidade desconhecida)"},
      {"ape", 0, std::nullopt, 9, "APE (qualidade desconhecida)"},
      {"", std::nullopt, std::nullopt, 9, " (qualidade desconhecida)"},
  };
  for (const Case& c : cases) {
    SoulseekCandidate candidate;
    candidate.extension = c.extension;
    candidate.bit_rate = c.bit_rate;
    candidate.bit_depth = c.bit_depth;
    const CandidateQuality quality = candidate_quality(candidate);
    EXPECT_EQ(quality.rank, c.rank) << c.extension << " " << c.bit_rate.value_or(0);
    EXPECT_EQ(quality.label, c.label) << c.extension << " " << c.bit_rate.value_or(0);
    // Maps the ten ranks onto 1.0 down to 0.0: rank 3 gives 1 - 3/9, about 0.667. The empty track
    // shows that quality does not depend on the match.
    EXPECT_DOUBLE_EQ(scored({}, candidate).quality, 1.0 - c.rank / 9.0);
  }
}

TEST(CandidateOrderTest, BestFirstThenSlotThenQueueThenReplyOrder) {
  const TrackToFind track{"Package", {"Courier"}, "", 0};
  // The username serves as the label by which the resulting order is read back.
  auto make = [](const char* id, const char* name, const char* extension, bool free_slot,
                 std::uint32_t queue) {
    SoulseekCandidate candidate;
    candidate.username = id;
    candidate.filename = name;
    candidate.extension = extension;
    candidate.has_free_upload_slot = free_slot;
    candidate.queue_length = queue;
    return candidate;
  };
  // Listed out of order on purpose, with each entry losing on one step of the comparison. "weak"
  // has the best quality, a free slot and no queue, yet ends last on score; "mp3" falls behind
  // "busy" on quality although "busy" has no slot and the longest queue.
  const std::vector<SoulseekCandidate> candidates = {
      make("weak", "Package.flac", "flac", true, 0),               // 0.6
      make("busy", "Courier - Package.flac", "flac", false, 9),    // 1.0, no slot
      make("mp3", "Courier - Package.mp3", "mp3", true, 0),        // 1.0, lower quality
      make("queue5", "Courier - Package.flac", "flac", true, 5),   // 1.0, slot, queue 5
      make("queue1a", "Courier - Package.flac", "flac", true, 1),  // 1.0, slot, queue 1
      make("queue1b", "Courier - Package.flac", "flac", true, 1),  // same, later in reply
  };
  std::vector<std::string> order;
  for (const auto& entry : score_search_candidates(track, candidates)) {
    order.push_back(entry.candidate.username);
  }
  // "queue1a" and "queue1b" are equal on every criterion, so their order holds only if the sort
  // keeps the order of the replies.
  EXPECT_EQ(order,
            (std::vector<std::string>{"queue1a", "queue1b", "queue5", "busy", "mp3", "weak"}));
}

TEST(CandidateOrderTest, EmptyAndSingleLists) {
  EXPECT_TRUE(score_search_candidates({}, {}).empty());
  const auto one = score_search_candidates({"T", {}, "", 0}, {file("T.mp3")});
  // Guards the front() calls below, which need an entry.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one.front().candidate.filename, "T.mp3");
  EXPECT_DOUBLE_EQ(one.front().score, 0.6) << "no artists: at most 0.6";
}

}  // namespace
}  // namespace tavix::slskd
