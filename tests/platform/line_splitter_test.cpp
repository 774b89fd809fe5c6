// A stream's bytes split into lines, read in pieces of any size, with long lines cut.
#include "platform/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::platform {
namespace {

// Feeds pieces of text to a LineSplitter, gathers the lines it hands to a callback and then takes
// what finish() returns for a last line without a break. A line keeps its break character, and one
// longer than the limit goes out once, marked as cut, with the remainder dropped up to and
// including its break. One test walks a table of small cases through split(); the other sends a
// single huge line.
struct Split {
  std::vector<std::pair<std::string, bool>> lines;  // text, cut
  std::optional<std::string> rest;
};

Split split(const std::vector<std::string>& pieces, std::size_t longest_line) {
  LineSplitter splitter(longest_line);
  Split out;
  for (const auto& piece : pieces) {
    splitter.feed(piece, [&](StreamLine line) { out.lines.emplace_back(line.text, line.cut); });
  }
  if (auto rest = splitter.finish()) {
    // An overlong line has already gone out as cut, and finish() returns nothing for it, so a rest
    // is always a line within the limit.
    EXPECT_FALSE(rest->cut);
    out.rest = rest->text;
  }
  return out;
}

TEST(LineSplitterTest, LinesAcrossPiecesBreaksAndTheLimit) {
  using Lines = std::vector<std::pair<std::string, bool>>;
  // The break does not count towards the limit: "abcd\n" passes whole at 4. With "ab", "cd", "e",
  // "fg\r\nh" the line is known to be too long only at "e"; "abcd" goes out cut, "efg\r" is
  // dropped, "\n" is a line of its own and "h" is the rest.
  const struct {
    std::vector<std::string> pieces;
    std::size_t longest_line;
    Lines lines;
    std::optional<std::string> rest;
  } cases[] = {
      {{"ab\ncd", "e\n"}, 64, {{"ab\n", false}, {"cde\n", false}}, std::nullopt},
      {{"a\r\nb\rc"}, 64, {{"a\r", false}, {"\n", false}, {"b\r", false}}, "c"},
      {{"", "x", ""}, 64, {}, "x"},
      {{"\n\n"}, 64, {{"\n", false}, {"\n", false}}, std::nullopt},
      {{}, 64, {}, std::nullopt},
      {{"abcd\n"}, 4, {{"abcd\n", false}}, std::nullopt},
      {{"abcd", "\r"}, 4, {{"abcd\r", false}}, std::nullopt},
      {{"abcde\nf\n"}, 4, {{"abcd", true}, {"f\n", false}}, std::nullopt},
      {{"ab", "cd", "e", "fg\r\nh"}, 4, {{"abcd", true}, {"\n", false}}, "h"},
      {{"abcdefgh"}, 4, {{"abcd", true}}, std::nullopt},
      {{"abcdefgh", "ij", "k\nabcde"}, 4, {{"abcd", true}, {"abcd", true}}, std::nullopt},
      {{"abc", "defgh\nxy"}, 4, {{"abcd", true}}, "xy"},
  };
  for (const auto& c : cases) {
    const Split got = split(c.pieces, c.longest_line);
    EXPECT_EQ(got.lines, c.lines) << ::testing::PrintToString(c.pieces);
    EXPECT_EQ(got.rest, c.rest) << ::testing::PrintToString(c.pieces);
  }
}

// A 100 MB line in 64 KiB reads: its first 64 KiB go out as soon as they are known, the rest
// is dropped, and the line after it arrives whole.
TEST(LineSplitterTest, AHundredMegabyteLineIsCutNotHeld) {
  constexpr std::size_t kLimit = 64 * 1024;
  LineSplitter splitter(kLimit);
  std::vector<StreamLine> lines;
  const auto take = [&](StreamLine line) { lines.push_back(std::move(line)); };
  const std::string piece(64 * 1024, 'x');
  for (std::size_t sent = 0; sent < 100'000'000; sent += piece.size()) {
    splitter.feed(piece, take);
    // The first piece fills the limit exactly and may still be a whole line, so the count is
    // checked only from the third piece on.
    if (sent > kLimit) {
      ASSERT_EQ(lines.size(), 1u);
    }
  }
  splitter.feed("y\nnext\n", take);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].cut);
  EXPECT_EQ(lines[0].text, std::string(kLimit, 'x'));
  EXPECT_FALSE(lines[1].cut);
  EXPECT_EQ(lines[1].text, "next\n");
  EXPECT_EQ(splitter.finish(), std::nullopt);
}

}  // namespace
}  // namespace tavix::platform
