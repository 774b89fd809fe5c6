// yt-dlp's progress lines: which are read as progress, and which of a run's lines move it on.
#include "download/youtube/yt_dlp_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tavix::download {
namespace {

// 50,000 blanks between the tag and the number overflowed the stack of the regex reader.
const std::string kFarPercent = "[download]" + std::string(50'000, ' ') + "5.0%";
// The same 50,000 blanks with no percent sign after them, so the reader has to cross the whole gap
// and still give nothing.
const std::string kFarTagless = "[download]" + std::string(50'000, ' ') + "of 3.2MiB";

// Percentages round to the nearest whole number, halves going up, and stop at 100: 0.5 gives 1,
// 2.49 gives 2, 250 gives 100. Whitespace must part the tag from the number, a point needs digits
// on both sides, and the sign must follow at once. A failed match does not end the search:
// "[download] 5.% then [download] 6%" gives 6.
TEST(YtDlpProgressTest, WhichLinesGiveAPercentage) {
  const struct {
    std::string line;
    // Empty means the line is not progress, which differs from 0, the value of a download that has
    // just begun.
    std::optional<std::uint32_t> percentage;
  } cases[] = {
      {"[download]  45.5% of 3.2MiB at 1MiB/s ETA 00:01", 46},
      {"[download] 100% of 3.2MiB in 00:00:01", 100},
      {"[download]   0.0% of ~  3.20MiB at  N/A ETA Unknown (frag 0/4)", 0},
      {"[download]\t7%", 7},
      {"[download]\v\f\r\n 3%", 3},
      {"[download] 0.5%", 1},
      {"[download] 2.5%", 3},
      {"[download] 2.49%", 2},
      {"[download] 007.0%", 7},
      {"[download] 250%", 100},
      {"[download] 1" + std::string(400, '9') + "%", 100},
      {"[download] 0." + std::string(400, '0') + "1%", 0},
      {"  before [download] 5%", 5},
      {"[download] 5.% then [download] 6%", 6},
      {"[download] 12.5.3% then [download] 8.25%", 8},
      {"[download][download] 9%", 9},
      {kFarPercent, 5},
      {"[download] Destination: /tmp/x/audio.m4a", std::nullopt},
      {"[download]5%", std::nullopt},
      {"[download] 5 %", std::nullopt},
      {"[download] .5%", std::nullopt},
      {"[download] 5.%", std::nullopt},
      {"[download] -5%", std::nullopt},
      {"[download] 5,5%", std::nullopt},
      {"[download] \xc2\xa0"
       "5%",
       std::nullopt},
      {"[Download] 5%", std::nullopt},
      {"download] 5%", std::nullopt},
      {"[download]    N/A% of ~ N/A at  N/A ETA Unknown", std::nullopt},
      {"[download]    1.00MiB at  500.00KiB/s (00:00:02)", std::nullopt},
      {"", std::nullopt},
      {kFarTagless, std::nullopt},
  };
  for (const auto& c : cases) {
    // The message is cut to 80 characters because two of the lines hold 50,000 blanks.
    EXPECT_EQ(progress_percentage(c.line), c.percentage) << c.line.substr(0, 80);
  }
  // This is the unrounded value; 45.25 has an exact binary form, so comparing for equality holds.
  EXPECT_EQ(progress_percent("[download]  45.25% of 3.2MiB"), 45.25);
  // 10 to the power of 400 is beyond the range of a double and must come back as infinity, not as
  // no value.
  EXPECT_TRUE(std::isinf(*progress_percent("[download] 1" + std::string(400, '0') + "%")));
}

// Units are powers of 1024, so 512.00KiB is 512 * 1024 = 524288 bytes. An amount counts only
// straight after the tag and with a speed behind it; "1.00MiB" alone gives nothing, nor does the
// decimal unit MB.
TEST(YtDlpProgressTest, BytesOfADownloadOfUnknownSize) {
  const struct {
    const char* line;
    // The YiB row expects 2 to the power of 80, which a 64-bit integer could not hold.
    std::optional<double> bytes;
  } cases[] = {
      {"[download]    1.00MiB at  500.00KiB/s (00:00:02)", 1048576.0},
      {"[download]  512.00KiB at    1.00MiB/s", 524288.0},
      {"[download]   10.00B at  Unknown B/s (00:00:00) (frag 1)", 10.0},
      {"[download]    2.50GiB at    1.00MiB/s", 2.5 * 1024 * 1024 * 1024},
      {"[download]    1.00YiB at    1.00MiB/s", std::ldexp(1.0, 80)},
      {"[download]        N/A at  Unknown B/s", std::nullopt},
      {"[download]    1.00XiB at    1.00MiB/s", std::nullopt},
      {"[download]    1.00MB at    1.00MiB/s", std::nullopt},
      {"[download]    1.00MiB", std::nullopt},
      {"[download]  45.5% of 3.2MiB at 1MiB/s ETA 00:01", std::nullopt},
      {"[download] Destination: 1.00MiB at", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_bytes(c.line), c.bytes) << c.line;
}

// The rows are one run in order, and each answer depends on the rows before it. Falling back from
// 0.1% to 0.0% is no movement, while the first byte count is, even after percentages.
TEST(YtDlpProgressTest, OnlyAHigherPercentageOrMoreBytesMovesTheRunOn) {
  const struct {
    const char* line;
    // Going from 0.0% to 0.1% counts although both round to 0, so the comparison must use
    // unrounded values.
    bool moved;
  } run[] = {
      {"[youtube] Extracting URL: https://www.youtube.com/watch?v=x", false},
      {"[download] Destination: /tmp/x/audio.m4a", false},
      {"[download]   0.0% of    1.00MiB at  Unknown B/s ETA Unknown", true},
      {"[download]   0.0% of    1.00MiB at  Unknown B/s ETA Unknown", false},
      {"[download]   0.1% of    1.00MiB at  100.00KiB/s ETA 00:10", true},
      {"[download]   0.1% of    1.00MiB at  200.00KiB/s ETA 00:05", false},
      {"[download]   0.0% of    1.00MiB at  200.00KiB/s ETA 00:05", false},
      {"WARNING: something else", false},
      {"[download]    1.00KiB at  100.00KiB/s (00:00:01)", true},
      {"[download]    1.00KiB at  100.00KiB/s (00:00:02)", false},
      {"[download]    1.01KiB at  100.00KiB/s (00:00:03)", true},
      {"[download]  50.0% of    1.00MiB at  200.00KiB/s ETA 00:02", true},
      {"[download] 100.0% of    1.00MiB at  200.00KiB/s ETA 00:00", true},
      {"[download] 100% of    1.00MiB in 00:00:05 at 200.00KiB/s", false},
  };
  // One watch serves the whole run; a fresh one for each line would report repeated lines as
  // movement.
  ProgressWatch watch;
  for (const auto& line : run) EXPECT_EQ(watch.moved(line.line), line.moved) << line.line;
}

}  // namespace
}  // namespace tavix::download
