// Whether a YouTube search hit is near enough to the track's length.
#include "download/spotify/youtube_hit.h"

#include <gtest/gtest.h>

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
      {11.0, 200'000, false},  {std::nullopt, 200'000, true}, {11.0, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_within_track_duration(c.hit_seconds, c.track_ms), c.taken)
        << c.hit_seconds.value_or(-1) << " s for " << c.track_ms << " ms";
  }
}

}  // namespace
}  // namespace tavix::download
