// Whether a YouTube search hit is near enough to the track's length.
#include "download/spotify/youtube_hit.h"

#include <gtest/gtest.h>

#include "download/slskd/candidate_acceptance.h"

namespace tavix::download {
namespace {

TEST(YoutubeHitTest, LengthWithinTheGreaterOf15SecondsAnd15Percent) {
  const struct {
    std::optional<double> hit_seconds;
    std::uint64_t track_ms;
    bool taken;
  } cases[] = {
      {11.0, 1'000, true},                               // 10 s off: within 15 s
      {16.0, 1'000, true},                               // exactly 15 s off
      {16.5, 1'000, false},    {230.0, 200'000, true},   // 30 s off: exactly 15 % of 200 s
      {230.5, 200'000, false}, {169.5, 200'000, false},  // too short by as much
      {11.0, 200'000, false},  {std::nullopt, 200'000, true},
      {11.0, 0, true},         {0.0, 200'000, true},  // a length of 0 is none known
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slskd::is_within_track_length(c.hit_seconds, c.track_ms), c.taken)
        << c.hit_seconds.value_or(-1) << " s for " << c.track_ms << " ms";
  }
}

// What yt-dlp says of the first hit of "ytsearch1:{artist} {title}", and whether it is taken.
TEST(YoutubeHitTest, OnlyTheRecordingAskedForIsTaken) {
  const slskd::TrackToFind hello{"Hello", {"Adele"}, "25", 295'000};
  slskd::TrackToFind hello_unknown = hello;
  hello_unknown.duration_ms = 0;
  const slskd::TrackToFind wonderwall_live{"Wonderwall (Live)", {"Oasis"}, "", 270'000};
  const slskd::TrackToFind titanium{"Titanium (feat. Sia)", {"David Guetta", "Sia"}, "", 245'000};
  struct Case {
    const char* name;
    slskd::TrackToFind track;
    const char* title;
    std::optional<std::string> uploader;
    std::optional<double> seconds;
    bool taken;
  };
  const Case cases[] = {
      {"the artist's upload", hello, "Hello", "Adele", 295.0, true},
      {"its length unknown", hello, "Adele - Hello", "AdeleVEVO", std::nullopt, true},
      {"no track length", hello_unknown, "Hello", "Adele - Topic", 295.0, true},
      {"a cover named so", hello, "Hello - Adele (Cover by Jane Doe)", "Jane Doe", 290.0, false},
      {"another artist's upload", hello, "Hello", "Jane Doe", 296.0, false},
      {"a karaoke channel", hello, "Adele - Hello (Lyrics)", "Sing King Karaoke", 296.0, false},
      {"a karaoke version", hello, "Adele - Hello (Karaoke Version)", "Sing King", 296.0, false},
      {"sped up", hello, "Adele - Hello (sped up)", "speed songs", 256.0, false},
      {"a live performance within the tolerance", hello,
       "Adele - Hello (Live at the NRJ Music Awards)", "Adele", 300.0, false},
      {"a full album for a track of no length", hello_unknown, "Adele - 25 (Full Album)",
       "Adele Fans", 2'880.0, false},
      {"a full album whose title lists the track", hello_unknown,
       "Adele 25 Full Album - Hello, Send My Love, When We Were Young", "Adele Fans", std::nullopt,
       false},
      {"the live take of a live title", wonderwall_live,
       "Oasis - Wonderwall (Live at Knebworth 1996)", "Oasis", 272.0, true},
      {"the studio take of a live title", wonderwall_live, "Oasis - Wonderwall (Official Video)",
       "Oasis", 278.0, false},
      {"the track's guest", titanium, "David Guetta - Titanium ft. Sia (Official Video)",
       "David Guetta", 245.0, true},
      {"a guest who is not the track's", titanium, "David Guetta - Titanium (feat. Usher)",
       "Guetta Fans", 245.0, false},
  };
  for (const Case& c : cases) {
    YoutubeProbe hit;
    hit.title = c.title;
    hit.artist = c.uploader;
    hit.duration_seconds = c.seconds;
    EXPECT_EQ(is_acceptable_youtube_hit(c.track, hit), c.taken) << c.name;
  }
}

}  // namespace
}  // namespace tavix::download
