#include "serato/crate_encoder.h"

#include <gtest/gtest.h>

#include "lib/utf8.h"
#include "platform/path_text.h"
#include "serato/crate_bytes.h"
#include "serato/crate_reader.h"
#include "serato/scratch_folder.h"
#include "support/error_texts.h"

namespace tavix::serato {
namespace {

using testing::concat;
using testing::default_crate_bytes;
using testing::track_record;

TEST(WriteCrate, EmptyDefaultCrateIsTheExact243Bytes) {
  testing::ScratchFolder folder;
  const auto path = folder / "Empty.crate";
  ASSERT_TRUE(write_crate(SeratoCrate{}, path).ok());
  const auto bytes = testing::read_bytes(path);
  EXPECT_EQ(bytes.size(), 243u);
  EXPECT_EQ(bytes, default_crate_bytes());

  // The sort record as the format's worked example spells it.
  const std::vector<std::uint8_t> sort_record = {
      0x6F, 0x73, 0x72, 0x74, 0x00, 0x00, 0x00, 0x19, 0x74, 0x76, 0x63,
      0x6E, 0x00, 0x00, 0x00, 0x08, 0x00, 0x73, 0x00, 0x6F, 0x00, 0x6E,
      0x00, 0x67, 0x62, 0x72, 0x65, 0x76, 0x00, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 64, bytes.begin() + 97), sort_record);
}

TEST(WriteCrate, WritesAccentedAndNonBmpTrackNamesWithUnitLengths) {
  SeratoCrate crate;
  crate.tracks = {"Música/ação.mp3", "\xF0\x9F\x8E\xB5 Beat.mp3"};
  const std::vector<std::uint8_t> accented = {
      0x00, 'M',  0x00, 0xFA, 0x00, 's',  0x00, 'i',  0x00, 'c',  0x00, 'a',  0x00, '/',  0x00,
      'a',  0x00, 0xE7, 0x00, 0xE3, 0x00, 'o',  0x00, '.',  0x00, 'm',  0x00, 'p',  0x00, '3'};
  // The note is one character but two units, counted twice in both length fields.
  const std::vector<std::uint8_t> non_bmp = {0xD8, 0x3C, 0xDF, 0xB5, 0x00, ' ', 0x00, 'B',
                                             0x00, 'e',  0x00, 'a',  0x00, 't', 0x00, '.',
                                             0x00, 'm',  0x00, 'p',  0x00, '3'};
  auto bytes = encode_crate(crate);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  EXPECT_EQ(*bytes, concat({default_crate_bytes(), track_record(accented), track_record(non_bmp)}));
}

TEST(WriteCrate, StoresTracksInStoredForm) {
  SeratoCrate crate;
  crate.tracks = {"C:\\Music\\a.mp3", "/Volumes/HD/b.mp3"};
  auto bytes = encode_crate(crate);
  ASSERT_TRUE(bytes.ok());
  auto read_back = parse_crate(*bytes);
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  EXPECT_EQ(read_back->tracks, (std::vector<std::string>{"Music/a.mp3", "b.mp3"}));
}

// Paths as the system spells them, built from UTF-8 text and joined by the file system: a
// drive and its backslashes, a share, and names outside ASCII all reach the crate in stored form.
TEST(WriteCrate, SystemPathsOfNonAsciiNamesReadBackInStoredForm) {
  using platform::path_from_utf8;
  using platform::path_to_utf8;
  struct Case {
    std::filesystem::path track;
    std::string stored;
  };
  const std::vector<Case> cases = {
      {path_from_utf8("C:\\M\xC3\xBAsicas") / path_from_utf8("A\xC3\xA7\xC3\xA3o.mp3"),
       "M\xC3\xBAsicas/A\xC3\xA7\xC3\xA3o.mp3"},
      {path_from_utf8("c:/Music") / path_from_utf8("\xC3\x89t\xC3\xA9") / "a.mp3",
       "Music/\xC3\x89t\xC3\xA9/a.mp3"},
      {path_from_utf8("\\\\server\\share\\Music") / path_from_utf8("\xC3\x89t\xC3\xA9.mp3"),
       "//server/share/Music/\xC3\x89t\xC3\xA9.mp3"},
      {path_from_utf8("/Volumes/DJ/M\xC3\xBAsicas") / "a.mp3", "M\xC3\xBAsicas/a.mp3"},
  };
  SeratoCrate crate;
  std::vector<std::string> stored;
  for (const Case& c : cases) {
    crate.tracks.push_back(path_to_utf8(c.track));
    stored.push_back(c.stored);
  }
  testing::ScratchFolder folder;
  const auto path = folder / "M\xC3\xBAsicas.crate";
  ASSERT_TRUE(write_crate(crate, path).ok());
  auto read_back = read_crate(path);
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  EXPECT_EQ(read_back->tracks, stored);
}

// The file goes out through a buffer, the memory form straight into one vector, and a sync's
// crates from a bare track list: all three give the same bytes, whatever the texts' lengths
// against the buffer and whether a path still needs its stored form.
TEST(WriteCrate, FileMemoryAndTrackListFormsAgree) {
  const std::string long_name = std::string(5000, 'x') + "ção.mp3";
  struct Case {
    const char* what;
    std::vector<std::string> tracks;
  };
  const std::vector<Case> cases = {
      {"no tracks", {}},
      {"stored and unstored paths",
       {"/music/a.mp3", "C:\\Music\\b.mp3", "/Volumes/HD/c.mp3", "/Volumes/", "D:/d.mp3"}},
      {"a path longer than the buffer", {"/music/a.mp3", "/music/" + long_name, "/music/b.mp3"}},
      {"ill-formed UTF-8", {"/music/\xC3(.mp3", "/music/\xFF.mp3"}},
      {"many tracks across buffer ends", std::vector<std::string>(700, "/music/Sêt/track.mp3")},
  };
  for (const Case& c : cases) {
    SeratoCrate crate;
    crate.tracks = c.tracks;
    testing::ScratchFolder folder;
    ASSERT_TRUE(write_crate(crate, folder / "file.crate").ok()) << c.what;
    ASSERT_TRUE(write_default_crate(c.tracks, folder / "list.crate").ok()) << c.what;
    auto memory = encode_crate(crate);
    auto list = encode_default_crate(c.tracks);
    ASSERT_TRUE(memory.ok() && list.ok()) << c.what;
    EXPECT_EQ(testing::read_bytes(folder / "file.crate"), *memory) << c.what;
    EXPECT_EQ(testing::read_bytes(folder / "list.crate"), *memory) << c.what;
    EXPECT_EQ(*list, *memory) << c.what;
    auto read_back = parse_crate(*memory);
    ASSERT_TRUE(read_back.ok()) << c.what << ": " << read_back.error();
    ASSERT_EQ(read_back->tracks.size(), c.tracks.size()) << c.what;
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      EXPECT_EQ(read_back->tracks[i], to_valid_utf8(normalize_crate_track_path(c.tracks[i])))
          << c.what << " #" << i;
    }
  }
}

TEST(WriteCrate, ReportsTheSystemTextWhenTheFileCannotBeCreated) {
  testing::ScratchFolder folder;
  auto status = write_crate(SeratoCrate{}, folder / "missing" / "x.crate");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), tavix::testing::missing_folder_text());
}

}  // namespace
}  // namespace tavix::serato
