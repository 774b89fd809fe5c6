/*
 * Exercises the crate reader on well-formed, real and damaged input, from memory and from files.
 * Most inputs are assembled from the byte helpers, whose length fields are already consistent, and
 * the broken ones are spelled out piece by piece to upset one field at a time. Reading expects a
 * header, then sort and column records in free order, then track records up to the end of the
 * data. Round trips send the parsed record through the encoder and compare bytes, so a field that
 * either side drops or alters shows up.
 */
#include "serato/crate_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "serato/crate_bytes.h"
#include "serato/crate_encoder.h"
#include "serato/scratch_folder.h"
#include "support/error_texts.h"

namespace tavix::serato {
namespace {

using testing::ascii;
using testing::column_record;
using testing::concat;
using testing::crate_header;
using testing::default_crate_bytes;
using testing::sort_record;
using testing::track_record;
using testing::u32_be;
using testing::wide;
using Bytes = std::vector<std::uint8_t>;

TEST(ReadCrate, ReadsTheDefaultCrateWithItsDefaults) {
  testing::ScratchFolder folder;
  testing::write_bytes(folder / "a.crate", default_crate_bytes());
  auto crate = read_crate(folder / "a.crate");
  ASSERT_TRUE(crate.ok()) << crate.error();
  EXPECT_EQ(crate->version(), "81.0");
  EXPECT_EQ(crate->sort_column, "song");
  // The five bytes after "brev" are 0, 0, 0, 1, 0, which read as one big-endian number give 1 *
  // 256 + 0 = 256.
  EXPECT_EQ(crate->sort_reverse, 256u);
  EXPECT_EQ(crate->columns, (std::vector<std::string>{"song", "artist", "album", "length"}));
  EXPECT_TRUE(crate->tracks.empty());
}

// End of data is legal right after the 64-byte header. The reader reports what is there and does
// not fill in default columns; the writer does that, turning an empty record into 243 bytes. A
// bare header would therefore not come back unchanged, and it is not among the round-trip fixtures
// below.
TEST(ReadCrate, HeaderAloneIsACrateWithoutSortColumnsOrTracks) {
  auto crate = parse_crate(crate_header());
  ASSERT_TRUE(crate.ok()) << crate.error();
  EXPECT_EQ(crate->version(), "81.0");
  EXPECT_FALSE(crate->sort_column.has_value());
  EXPECT_FALSE(crate->sort_reverse.has_value());
  EXPECT_TRUE(crate->columns.empty());
  EXPECT_TRUE(crate->tracks.empty());
}

TEST(ReadCrate, RecordsBeforeTheTracksComeInAnyOrderAndTheLastSortWins) {
  // Columns and sorts are interleaved on purpose. Repeated column records add up in file order,
  // while a second sort record replaces both the column and the direction of the first. Tracks
  // must stay last, as a sort or column record after one is an error.
  const Bytes bytes = concat({crate_header(), column_record("bpm"), sort_record("song"),
                              column_record("key"), sort_record("bpm", {0, 0, 0, 1, 1}),
                              track_record(wide("a.mp3")), track_record(wide("C:\\b.mp3"))});
  auto crate = parse_crate(bytes);
  ASSERT_TRUE(crate.ok()) << crate.error();
  EXPECT_EQ(crate->sort_column, "bpm");
  // Direction bytes 0, 0, 0, 1, 1 give 256 + 1, which shows that the value comes from the later
  // sort record.
  EXPECT_EQ(crate->sort_reverse, 257u);
  EXPECT_EQ(crate->columns, (std::vector<std::string>{"bpm", "key"}));
  // Widths run parallel to the columns: the entry at an index belongs to the column at the same
  // index, so the two lists must keep equal lengths.
  EXPECT_EQ(crate->column_widths, (std::vector<std::string>{"0", "0"}));
  // Paths come back as stored, not normalized.
  EXPECT_EQ(crate->tracks, (std::vector<std::string>{"a.mp3", "C:\\b.mp3"}));
}

// parse -> write -> the same bytes, through real files and across the 8192-byte buffer.
TEST(ReadCrate, RoundTripsFilesByteForByte) {
  // Every fixture has a sort record and at least one column, placed in the order the encoder
  // writes them. A file with its records in another order could be read but would not come back
  // byte for byte.
  std::vector<Bytes> fixtures = {
      default_crate_bytes(),
      concat({crate_header("1.0/"), sort_record("bpm", {0, 0, 0, 1, 1}), column_record("song"),
              column_record("bpm"), track_record(wide("Music/a.mp3"))}),
      concat({crate_header(), sort_record("song"), column_record("song"),
              track_record({0xD8, 0x3C, 0xDF, 0xB5, 0x00, 0xE9})}),
      // Widths the user dragged, which Serato keeps as text.
      concat({crate_header(), sort_record("song"), column_record("song", "571"),
              column_record("bpm"), column_record("key", "99"), track_record(wide("a.mp3"))}),
  };
  // The 400 tracks take 42, 44 or 46 bytes each, depending on the digits in the number. With the
  // 243 bytes in front that makes 18423, enough to cross an 8192-byte boundary twice, with records
  // split at the edges.
  Bytes many_tracks = default_crate_bytes();
  for (int i = 0; i < 400; ++i) {
    many_tracks = concat({many_tracks, track_record(wide("Music/track " + std::to_string(i)))});
  }
  fixtures.push_back(many_tracks);

  testing::ScratchFolder folder;
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    SCOPED_TRACE(i);
    // Both file names are reused for each fixture, so a write has to replace the old content
    // fully. The second fixture has 199 bytes and the first 243; leftovers from the first would
    // show in the comparison.
    testing::write_bytes(folder / "in.crate", fixtures[i]);
    auto crate = read_crate(folder / "in.crate");
    ASSERT_TRUE(crate.ok()) << crate.error();
    ASSERT_TRUE(write_crate(*crate, folder / "out.crate").ok());
    EXPECT_EQ(testing::read_bytes(folder / "out.crate"), fixtures[i]);
  }
}

// Crates that Serato itself wrote (see data/README.md): each reads, and writes back unchanged.
TEST(ReadCrate, RoundTripsCratesThatSeratoWrote) {
  std::size_t crates = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TAVIX_SERATO_CRATES_DIR)) {
    // Other files may sit in the same folder, and they are not counted either.
    if (entry.path().extension() != ".crate") continue;
    SCOPED_TRACE(platform::path_to_utf8(entry.path().filename()));
    ++crates;
    auto crate = read_crate(entry.path());
    ASSERT_TRUE(crate.ok()) << crate.error();
    auto bytes = encode_crate(*crate);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    // Compares against the bytes on disk, so widths, direction and version must all be carried
    // through the record and not replaced by defaults.
    EXPECT_EQ(*bytes, testing::read_bytes(entry.path()));
  }
  // An empty folder would otherwise let the test pass without having read a single crate.
  EXPECT_GT(crates, 0u) << "no crate in " << TAVIX_SERATO_CRATES_DIR;
}

TEST(ReadCrate, ReadsWhatSeratoWroteForItsDemoTracks) {
  auto crate =
      read_crate(std::filesystem::path(TAVIX_SERATO_CRATES_DIR) / "Serato Demo Tracks.crate");
  ASSERT_TRUE(crate.ok()) << crate.error();
  EXPECT_EQ(crate->version(), "81.0");
  EXPECT_EQ(crate->sort_column, "bpm");
  EXPECT_EQ(crate->sort_reverse, 256u);
  EXPECT_EQ(crate->columns,
            (std::vector<std::string>{"song", "playCount", "artist", "length", "comment", "bpm",
                                      "genre", "added", "grouping"}));
  // Nine widths for nine columns, kept as text: "bpm", sixth in the list, has width "0", and
  // "genre" after it has "99".
  EXPECT_EQ(crate->column_widths,
            (std::vector<std::string>{"571", "0", "172", "107", "149", "0", "99", "137", "80"}));
  // Has to stop the test on a mismatch, because front() on an empty vector is undefined.
  ASSERT_EQ(crate->tracks.size(), 6u);
  EXPECT_EQ(crate->tracks.front(),
            "Users/bcollazo/Music/_Serato_/Imported/Serato Demo Tracks/01 - House Track Serato "
            "House Starter Pack.mp3");
}

// One damaged input with the exact error text it must give. The name appears only in the failure
// trace.
struct BrokenCrate {
  const char* name;
  Bytes bytes;
  std::string error;
};

// Builds the table from valid beginnings that are cut or continued wrongly, so that the reader
// gets as far as the field under test. Where a length is not itself the point, it has to be
// consistent, or the mismatch error could come up in place of the intended one.
std::vector<BrokenCrate> broken_crates() {
  const Bytes header = crate_header();
  // Ends right after the column name, where "brev" must follow. The 25 covers the tvcn tag and
  // length (8), the name (8), and the brev tag with its five bytes (9).
  const Bytes sort_head =
      concat({ascii("osrt"), u32_be(25), ascii("tvcn"), u32_be(8), wide("song")});
  // Ends right after the tvcw tag, so a case supplies the width's length and bytes itself. The 26
  // is 16 for two tags and two lengths, 8 for the name and 2 for a one-character width.
  const Bytes column_head =
      concat({ascii("ovct"), u32_be(26), ascii("tvcn"), u32_be(8), wide("song"), ascii("tvcw")});
  // Stops before the otrk length. A valid one is the path length plus 8, for the ptrk tag and its
  // own length field.
  const Bytes track_head = concat({header, ascii("otrk")});
  // Wording depends on what is left: no bytes at all gives "found EOF", a partial field gives the
  // count that was read. The order of checks shows too. A track's two lengths are compared before
  // its path is read, so the 20 and 14 case needs no path bytes, whereas a sort column's name is
  // read before its lengths are compared. The difference is signed: 14 - 20 is reported as -6 and
  // does not wrap around. Lengths near 4 GiB are legal as numbers and fail only because the data
  // ends.
  return {
      {"empty file", {}, "Expected 'vrsn', but found EOF"},
      {"wrong first tag", ascii("vrsX"), "Expected 'vrsn' but found 'vrsX'"},
      {"first tag cut", ascii("vr"), "Expected to read 4 bytes, but read only 2"},
      {"nothing after vrsn", ascii("vrsn"), "Expected a byte but found EOF"},
      {"nonzero byte after vrsn", concat({ascii("vrsn"), {1}}), "Expected byte 0 but found 1"},
      {"no version", concat({ascii("vrsn"), {0, 0}}), "Expected UTF-16 bytes but found EOF"},
      {"version cut", concat({ascii("vrsn"), {0, 0, 0, 0x38, 0}}),
       "Expected to read 8 bytes, but read only 3"},
      {"no header text", concat({ascii("vrsn"), {0, 0}, wide("81.0")}),
       "Expected '/Serato ScratchLive Crate', but found EOF"},
      {"wrong header text",
       concat({ascii("vrsn"), {0, 0}, wide("81.0"), wide("/Serato ScratchLive Crat!")}),
       "Expected '/Serato ScratchLive Crate' but found '/Serato ScratchLive Crat!'"},
      {"tag cut after 1 byte", concat({header, ascii("o")}),
       "Expected to read 4 bytes, but read only 1"},
      {"tag cut after 3 bytes", concat({header, ascii("osr")}),
       "Expected to read 4 bytes, but read only 3"},
      {"unknown tag", concat({header, ascii("abcd")}), "Unexpected tag 'abcd' in crate header"},
      {"tag that is not UTF-8", concat({header, {0xFF, 0xFF, 0xFF, 0xFF}}),
       "Unexpected tag '\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD' in crate header"},
      {"sort length missing", concat({header, ascii("osrt")}), "Expected 4 bytes but found EOF"},
      {"sort length cut", concat({header, ascii("osrt"), {0, 0}}),
       "Expected to read 4 bytes, but read only 2"},
      {"sort without tvcn", concat({header, ascii("osrt"), u32_be(25), ascii("tvcw")}),
       "Expected 'tvcn' but found 'tvcw'"},
      {"sort without brev", concat({header, sort_head, ascii("brex")}),
       "Expected 'brev' but found 'brex'"},
      {"sort direction missing", concat({header, sort_head, ascii("brev")}),
       "Expected bytes but found EOF"},
      {"sort direction cut", concat({header, sort_head, ascii("brev"), {0, 0}}),
       "Expected to read 5 bytes, but read only 2"},
      {"osrt length mismatch",
       concat({header,
               ascii("osrt"),
               u32_be(20),
               ascii("tvcn"),
               u32_be(8),
               wide("song"),
               ascii("brev"),
               {0, 0, 0, 1, 0}}),
       "Expected (osrt - tvcn) == 17, but found 12 (osrt = 20, tvcn = 8)"},
      {"ovct length mismatch",
       concat({header,
               ascii("ovct"),
               u32_be(30),
               ascii("tvcn"),
               u32_be(8),
               wide("song"),
               ascii("tvcw"),
               u32_be(2),
               {0, 0x30}}),
       "Expected (ovct - tvcn) == 18, but found 22 (ovct = 30, tvcn = 8)"},
      {"ovct length that leaves out a wide column",
       concat({header, ascii("ovct"), u32_be(26), ascii("tvcn"), u32_be(8), wide("song"),
               ascii("tvcw"), u32_be(6), wide("106")}),
       "Expected (ovct - tvcn) == 22, but found 18 (ovct = 26, tvcn = 8)"},
      {"column width length past the end", concat({header, column_head, u32_be(4), {0, 0x30}}),
       "Expected to read 4 bytes, but read only 2"},
      {"column width cut", concat({header, column_head, u32_be(2), {0}}),
       "Expected to read 2 bytes, but read only 1"},
      {"empty column width", concat({header, column_head, u32_be(0)}),
       "Expected UTF-16 bytes but found EOF"},
      {"odd column width length", concat({header, column_head, u32_be(3), {0, 0x30, 0}}),
       "UTF-16 byte length must be even"},
      {"empty column name", concat({header, ascii("ovct"), u32_be(18), ascii("tvcn"), u32_be(0)}),
       "Expected UTF-16 bytes but found EOF"},
      {"otrk length mismatch", concat({track_head, u32_be(20), ascii("ptrk"), u32_be(14)}),
       "Expected (otrk - ptrk) == 8, but found 6 (otrk = 20, ptrk = 14)"},
      {"negative otrk difference", concat({track_head, u32_be(14), ascii("ptrk"), u32_be(20)}),
       "Expected (otrk - ptrk) == 8, but found -6 (otrk = 14, ptrk = 20)"},
      {"track without ptrk", concat({track_head, u32_be(18), ascii("tvcn")}),
       "Expected 'ptrk' but found 'tvcn'"},
      {"empty track path", concat({track_head, u32_be(8), ascii("ptrk"), u32_be(0)}),
       "Expected UTF-16 bytes but found EOF"},
      {"odd track path length",
       concat({track_head, u32_be(11), ascii("ptrk"), u32_be(3), {0, 0x61, 0}}),
       "UTF-16 byte length must be even"},
      {"lone surrogate in a path",
       concat({track_head, u32_be(12), ascii("ptrk"), u32_be(4), {0xD8, 0, 0, 0x61}}),
       "invalid utf-16: lone surrogate found"},
      {"track path cut", concat({track_head, u32_be(18), ascii("ptrk"), u32_be(10), wide("ab")}),
       "Expected to read 10 bytes, but read only 4"},
      {"4 GiB track path at the end",
       concat({track_head, u32_be(0xFFFFFFFF), ascii("ptrk"), u32_be(0xFFFFFFF7)}),
       "Expected UTF-16 bytes but found EOF"},
      {"4 GiB track path with bytes left",
       concat({track_head, u32_be(0xFFFFFFFF), ascii("ptrk"), u32_be(0xFFFFFFF7), wide("ab")}),
       "Expected to read 4294967287 bytes, but read only 4"},
      {"4 GiB sort column",
       concat({header, ascii("osrt"), u32_be(0xFFFFFFFF), ascii("tvcn"), u32_be(0xFFFFFFFF)}),
       "Expected UTF-16 bytes but found EOF"},
      {"sort record after a track", concat({header, track_record(wide("a")), sort_record("song")}),
       "Expected 'otrk' but found 'osrt'"},
      {"tag cut after a track", concat({header, track_record(wide("a")), ascii("ot")}),
       "Expected to read 4 bytes, but read only 2"},
  };
}

// Each input runs through both readers, with the file rewritten for every case. The texts are
// matched in full, so rewording an error or reordering two checks in the reader shows up here.
TEST(ReadCrate, RejectsBrokenInputsWithTheExactText) {
  testing::ScratchFolder folder;
  for (const BrokenCrate& c : broken_crates()) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_crate(c.bytes);
    // Needed before error() is compared: an input that is wrongly accepted ends the test with its
    // name in the trace.
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(), c.error);
    // The file reader gives the same texts as the in-memory one.
    testing::write_bytes(folder / "broken.crate", c.bytes);
    auto read = read_crate(folder / "broken.crate");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), c.error);
  }
}

// The scratch folder itself exists and only the file is absent. The expected text comes from a
// helper because it is the system's own wording.
TEST(ReadCrate, ReportsTheSystemTextForAMissingFile) {
  testing::ScratchFolder folder;
  auto crate = read_crate(folder / "none.crate");
  ASSERT_FALSE(crate.ok());
  EXPECT_EQ(crate.error(), tavix::testing::missing_file_text());
}

}  // namespace
}  // namespace tavix::serato
