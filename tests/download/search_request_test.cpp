// Search queries, the search body, path segments of user names and the delivered file.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "download/slskd/downloaded_file.h"
#include "download/slskd/path_segment.h"
#include "download/slskd/search_queries.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace tavix::slskd {
namespace {

namespace fs = std::filesystem;

// The queries go from the narrowest to the widest: first artist, title and album, then artist and
// title, then the title alone. The order is part of the contract, since the vectors are compared
// element by element.
TEST(SearchQueriesTest, QueriesInOrder) {
  struct Case {
    TrackToFind track;
    std::vector<std::string> queries;
  };
  // With two artists the first alone is used. An empty album drops the first query, so that row
  // has two and not a repeated one. With no artist the joining space stays, giving " Title". In
  // the spaced row " A " and " Spaced " are joined by one more space, which makes three in a row.
  // The remaster and "feat." additions are cut from title and album in each query, the last one
  // included.
  const Case cases[] = {
      {{"Title", {"A", "B"}, "Alb", 0}, {"A Title Alb", "A Title", "Title"}},
      {{"Title", {"A"}, "", 0}, {"A Title", "Title"}},
      {{"Title", {}, "", 0}, {" Title", "Title"}},
      {{"Title", {}, "Alb", 0}, {" Title Alb", " Title", "Title"}},
      {{" Spaced ", {" A "}, "", 0}, {" A   Spaced ", " Spaced "}},  // nothing trimmed
      {{"Bohemian Rhapsody - Remastered 2011",
        {"Queen"},
        "A Night At The Opera (2011 Remaster)",
        0},
       {"Queen Bohemian Rhapsody A Night At The Opera", "Queen Bohemian Rhapsody",
        "Bohemian Rhapsody"}},
      {{"Hey Mama (feat. Nicki Minaj)", {"David Guetta"}, "", 0},
       {"David Guetta Hey Mama", "Hey Mama"}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_search_queries(c.track), c.queries);
}

// The keys stand in alphabetical order, and the quotes in the search text must be escaped to keep
// the body valid JSON.
TEST(SearchQueriesTest, RequestBodyHasItsFourKeysInOrder) {
  EXPECT_EQ(search_request_body("0b7c5a52-4c1e-4e0e-9b55-7a4f3c2d1e0f", "Ana \"Zoé\""),
            R"({"fileLimit":300,"id":"0b7c5a52-4c1e-4e0e-9b55-7a4f3c2d1e0f",)"
            R"("responseLimit":30,"searchText":"Ana \"Zoé\""})");
  // The byte FF cannot occur in UTF-8. It is replaced by U+FFFD, so such a title still gives a
  // body that the parser accepts.
  EXPECT_EQ(nlohmann::json::parse(search_request_body("id", "bad \xFF"))["searchText"],
            "bad \uFFFD");
}

// Encoding works on bytes, not on characters: é is the two bytes C3 A9 and becomes %C3%A9. Dots
// are normally left alone, but a segment that is exactly "." or ".." would mean the current or the
// parent folder in a path, so its dots are encoded. "..." has no such meaning and stays.
TEST(PathSegmentTest, EncodesEveryByteOutsideTheUnreservedSet) {
  struct Case {
    const char* user;
    const char* segment;
  };
  const Case cases[] = {
      {"DJ Zeca 2", "DJ%20Zeca%202"},
      {"Zoé", "Zo%C3%A9"},
      {"€", "%E2%82%AC"},
      {"a/b", "a%2Fb"},
      {"a\\b", "a%5Cb"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"...", "..."},
      {"a.b-c_d~e", "a.b-c_d~e"},
      {"x?y#z%&+", "x%3Fy%23z%25%26%2B"},
      {"\u00A0", "%C2%A0"},
      {"²", "%C2%B2"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_path_segment(c.user), c.segment) << c.user;
  // The explicit length keeps the NUL inside the view; a plain literal would end at "a".
  EXPECT_EQ(encode_path_segment(std::string_view("a\0b", 3)), "a%00b");
}

// Puts files with chosen sizes and ages into a temporary folder of its own, so a lookup can be
// made to fail on exactly one condition at a time.
class DeliveredFileTest : public ::testing::Test {
 protected:
  // A file of `size` bytes modified `age` before now.
  fs::path write(const fs::path& relative, std::size_t size, std::chrono::seconds age = {}) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement. The content is therefore
    // on disk before the time is set below, and no later write can move that time.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    const auto when = fs::file_time_type::clock::now() - age;
    fs::last_write_time(path, when);
    return path;
  }

  tavix::testing::TempDir folder_;
  // Initialised from folder_, so it must stay declared after it.
  const fs::path root_ = folder_.path();
  // One minute back, so files written with ages up to 20 seconds count as newer than the enqueue.
  const std::chrono::system_clock::time_point since_ =
      std::chrono::system_clock::now() - std::chrono::seconds(60);
};

// Just the last folder of the remote path is kept, with either separator:
// "@@abcde\Music\Artist\Song.flac" gives "Artist". A bare file name lands in the downloads folder
// itself. A parent of "." or ".." gives no folder, because joining it would lead somewhere other
// than a child of downloads.
TEST_F(DeliveredFileTest, DeliveryFolderIsTheRemoteParentBelowDownloads) {
  struct Case {
    const char* remote;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"@@abcde\\Music\\Artist\\Song.flac", fs::path("/dl/Artist")},
      {"Music/Artist/Song.flac", fs::path("/dl/Artist")},
      {"Song.flac", fs::path("/dl")},
      {"..\\Song.flac", std::nullopt},
      {"a\\.\\Song.flac", std::nullopt},
      {"a/../Song.flac", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(delivery_folder("/dl", c.remote), c.folder) << c.remote;
  EXPECT_EQ(delivery_folder("/dl", std::string("a\0b\\Song.flac", 14)), std::nullopt);
}

// A renamed file is the base name with "_" and at least one digit put before the extension, and
// nothing else may differ, not even the case. The extension starts at the last dot, so "A.B.mp3"
// matches "A.B_12.mp3". A name without an extension takes the digits at its end.
TEST_F(DeliveredFileTest, RenamedForms) {
  struct Case {
    const char* name;
    const char* base;
    bool delivered;
  };
  const Case cases[] = {
      {"Song.flac", "Song.flac", true},     {"Song_638412345678901234.flac", "Song.flac", true},
      {"Song_1.flac", "Song.flac", true},   {"Song_.flac", "Song.flac", false},
      {"Song_1a.flac", "Song.flac", false}, {"Song 1.flac", "Song.flac", false},
      {"Song_1.mp3", "Song.flac", false},   {"song.flac", "Song.flac", false},
      {"A.B_12.mp3", "A.B.mp3", true},      {"Track_7", "Track", true},
      {"Song.flac_1", "Song.flac", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_delivered_name(c.name, c.base), c.delivered) << c.name << " for " << c.base;
  }
}

// The 11-byte file is the newest of the three but falls out by size. Of the two with 10 bytes, the
// one aged 5 seconds wins over the one aged 20, although the older one carries the exact name.
TEST_F(DeliveredFileTest, FindsTheNameOrItsRenamedFormWithTheExpectedSize) {
  write("Song.flac", 10, std::chrono::seconds(20));
  const fs::path renamed = write("Song_638400000000000000.flac", 10, std::chrono::seconds(5));
  write("Song_638400000000000001.flac", 11);  // another size: another file
  EXPECT_EQ(find_downloaded_file(root_, "@@x\\Music\\Song.flac", since_, 10), renamed)
      << "the latest modified";
  EXPECT_EQ(find_downloaded_file(root_, "Music/Song.flac", since_, 10), renamed);
  EXPECT_EQ(find_downloaded_file(root_, "Song.flac", since_, 12), std::nullopt);
  // A start time in the future makes each file too old, while name and size still match.
  EXPECT_EQ(find_downloaded_file(root_, "Song.flac",
                                 std::chrono::system_clock::now() + std::chrono::seconds(5), 10),
            std::nullopt)
      << "files older than the enqueue are not ours";
}

TEST_F(DeliveredFileTest, EqualTimesGiveTheFirstByName) {
  const fs::path first = write("Song.mp3", 3, std::chrono::seconds(5));
  const fs::path second = write("Song_2.mp3", 3);
  // The two write() calls read the clock separately, so their times would differ slightly. Copying
  // the time makes a true tie, which the name then decides.
  fs::last_write_time(second, fs::last_write_time(first));
  EXPECT_EQ(find_downloaded_file(root_, "Song.mp3", since_, 3), first);
}

TEST_F(DeliveredFileTest, KeepsToTheOneFolderAndFollowsNoLink) {
  write("sub/Song.mp3", 3);
  const fs::path outside = write("elsewhere/Song.mp3", 3);
  fs::create_directories(root_ / "folder");
  // Without links the rest still holds.
  auto no_link = tavix::testing::make_link(outside, root_ / "folder" / "Song.mp3");
  if (!no_link) no_link = tavix::testing::make_link(root_, root_ / "folder" / "loop", true);
  EXPECT_EQ(find_downloaded_file(root_, "Song.mp3", since_, 3), std::nullopt);
  EXPECT_EQ(find_downloaded_file(root_ / "folder", "Song.mp3", since_, 3), std::nullopt);
  // The name fits the renamed form, so the entry has to be rejected for being a folder.
  fs::create_directory(root_ / "folder" / "Song_1.mp3");
  EXPECT_EQ(find_downloaded_file(root_ / "folder", "Song.mp3", since_, 0), std::nullopt)
      << "a folder is no file";
  EXPECT_EQ(find_downloaded_file(root_ / "missing", "Song.mp3", since_, 3), std::nullopt);
  // Comes last because the skip leaves the test at once, and the checks above are worth running
  // without links too.
  if (no_link) GTEST_SKIP() << "no link to follow: " << *no_link;
}

TEST_F(DeliveredFileTest, UnusableBaseNamesFindNothing) {
  // One byte long, like the expected size below, so size cannot be what rejects it. It also serves
  // as a search folder that is really a file.
  write("x", 1);
  for (const char* remote : {"", "dir\\", "dir/..", "dir\\.", ".."}) {
    EXPECT_EQ(find_downloaded_file(root_ / "x", remote, since_, 1), std::nullopt) << remote;
    EXPECT_EQ(find_downloaded_file(root_, remote, since_, 1), std::nullopt) << remote;
  }
  // Cut at its NUL this name would be "x", which exists with the right size, so a hit would mean
  // the name was shortened on the way.
  EXPECT_EQ(find_downloaded_file(root_, std::string("x\0y", 3), since_, 1), std::nullopt);
}

}  // namespace
}  // namespace tavix::slskd
