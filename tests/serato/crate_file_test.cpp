/*
 * Fixes the rules for values held in a crate record: the stored form of a track path, the accepted
 * versions and the fallback columns. Normalizing turns backslashes into slashes and drops a drive
 * root or a "/Volumes/<name>/" prefix. The copying function, the in-place one and the stored-form
 * predicate run over the same table so that they cannot drift apart.
 */
#include "serato/crate_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::serato {
namespace {

TEST(NormalizeCrateTrackPath, GivesTheStoredForm) {
  struct Case {
    std::string path;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {"C:\\Users\\dj\\Music\\a.mp3", "Users/dj/Music/a.mp3"},
      {"d:/x.mp3", "x.mp3"},
      {"/Volumes/Music HD/Tracks/a.mp3", "Tracks/a.mp3"},
      {"/Volumes/Music", "/Volumes/Music"},
      {"/Volumes//a.mp3", "/Volumes//a.mp3"},
      {"/Volumes/", "/Volumes/"},
      {"C:/", ""},
      {"\\\\server\\share\\a.mp3", "//server/share/a.mp3"},
      {"1:/a.mp3", "1:/a.mp3"},
      {"C:a.mp3", "C:a.mp3"},
      {"Music/a.mp3", "Music/a.mp3"},
      // Without the drive letter no leading slash is left, so no volume prefix is dropped.
      {"C:\\Volumes\\HD\\a.mp3", "Volumes/HD/a.mp3"},
      {"/Users/dj/Música/ação.mp3", "/Users/dj/Música/ação.mp3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_crate_track_path(c.path), c.stored) << c.path;
    std::string in_place = c.path;
    normalize_crate_track_path_in_place(in_place);
    EXPECT_EQ(in_place, c.stored) << c.path;
    // Taken as stored form only when normalizing would leave it as it is.
    if (is_stored_crate_track_path(c.path)) {
      // The check runs one way: the predicate may say no to a path that normalizing would not
      // change, but a wrong yes fails.
      EXPECT_EQ(c.stored, c.path);
    }
  }
  // Without these two, a predicate that answers false for everything would pass the loop above.
  EXPECT_TRUE(is_stored_crate_track_path("/Users/dj/Música/ação.mp3"));
  EXPECT_TRUE(is_stored_crate_track_path("Music/a.mp3"));
}

TEST(SeratoCrateRecord, AcceptsOnlyFourUnitVersions) {
  SeratoCrate crate;
  EXPECT_FALSE(crate.version().has_value());
  ASSERT_TRUE(set_crate_version(crate, "1.0/").ok());
  // Length counts UTF-16 units: the last text has three characters but 2 + 2 + 1 = 5 units.
  for (const char* wrong : {"81.", "81.00", "", "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5x"}) {
    auto status = set_crate_version(crate, wrong);
    ASSERT_FALSE(status.ok()) << wrong;
    EXPECT_EQ(status.error(),
              "Version should be 4 characters long. E.g. default version is '81.0'");
    // A refused version leaves the earlier one in place.
    EXPECT_EQ(crate.version(), "1.0/");
  }
  // Two characters outside the BMP make four units.
  EXPECT_TRUE(set_crate_version(crate, "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5").ok());
}

TEST(SeratoCrateRecord, ColumnsFallBackToTheDefaultsOnlyWhenEmpty) {
  SeratoCrate crate;
  EXPECT_EQ(crate_columns(crate), (std::vector<std::string>{"song", "artist", "album", "length"}));
  // One column of its own replaces the whole default list; nothing is merged.
  crate.columns = {"bpm"};
  EXPECT_EQ(crate_columns(crate), (std::vector<std::string>{"bpm"}));
}

}  // namespace
}  // namespace tavix::serato
