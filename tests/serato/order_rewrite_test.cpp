/*
 * Tests the sorting of neworder.pref on disk at two levels. rewrite_neworder_pref takes the file
 * path and returns an error when it fails; update_crate_order takes the Serato folder and turns
 * problems into a warning inside its outcome. The tests compare bytes and folder listings, since
 * the main promises concern files: a changed order keeps the old bytes in a ".bak" file, an
 * ordered file gets no backup, and a refused file stays as it was.
 */
#include "serato/order_rewrite.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/scratch_folder.h"
#include "serato/utf16.h"
#include "support/error_texts.h"

namespace tavix::serato {
namespace {

using testing::folder_listing;

constexpr const char* kExample =
    "[begin record]\n[crate]Techno\n[crate]House%%Deep\n[crate]house\n[crate]House\n"
    "[crate]A%%B%%C\n[crate]Zed%%x\n[end record]\n";
// Case is ignored at first, so "house" precedes "Techno"; "House" and "house" then tie, and the
// capital wins. "House%%Deep" directly follows its parent, ahead of "house". "A%%B%%C" is sorted
// under "A", but no lines are added for its unlisted parents.
constexpr const char* kExampleOrdered =
    "[begin record]\n[crate]A%%B%%C\n[crate]House\n[crate]House%%Deep\n[crate]house\n"
    "[crate]Techno\n[crate]Zed%%x\n[end record]\n";
// Expected both when the path is missing and when it is a folder.
constexpr const char* kNotFound =
    "neworder.pref não encontrado; a ordem das playlists na barra lateral do Serato não pôde "
    "ser ajustada.";

void write_pref(const std::filesystem::path& path, std::string_view text) {
  testing::write_bytes(path, encode_utf16_be(text));
}

TEST(UpdateCrateOrder, RewritesTheExampleKeepingTheOldBytesInBak) {
  testing::ScratchFolder serato;
  write_pref(serato / "neworder.pref", kExample);
  // Read before the update, which replaces the file.
  const auto old_bytes = testing::read_bytes(serato / "neworder.pref");

  // The first value says whether the file was rewritten, the second holds a warning if there is
  // one.
  EXPECT_EQ(update_crate_order(serato.path()), (CrateOrderOutcome{true, std::nullopt}));
  EXPECT_EQ(testing::read_bytes(serato / "neworder.pref"), encode_utf16_be(kExampleOrdered));
  EXPECT_EQ(testing::read_bytes(serato / "neworder.pref.bak"), old_bytes);
  EXPECT_EQ(folder_listing(serato.path()),
            (std::set<std::string>{"neworder.pref", "neworder.pref.bak"}));

  // The rewritten file is in order, so a second run changes nothing.
  EXPECT_EQ(update_crate_order(serato.path()), (CrateOrderOutcome{false, std::nullopt}));
  // A run without changes must leave the backup alone, or the ordered file would replace the
  // original order kept there.
  EXPECT_EQ(testing::read_bytes(serato / "neworder.pref.bak"), old_bytes);
}

TEST(UpdateCrateOrder, LeavesAnOrderedFileByteIdenticalWithNoBackup) {
  testing::ScratchFolder serato;
  write_pref(serato / "neworder.pref", kExampleOrdered);
  const auto bytes = testing::read_bytes(serato / "neworder.pref");
  EXPECT_EQ(update_crate_order(serato.path()), (CrateOrderOutcome{false, std::nullopt}));
  EXPECT_EQ(testing::read_bytes(serato / "neworder.pref"), bytes);
  EXPECT_EQ(folder_listing(serato.path()), (std::set<std::string>{"neworder.pref"}));
}

TEST(UpdateCrateOrder, TurnsEveryProblemIntoAWarningAndTouchesNothing) {
  struct Case {
    const char* name;
    std::string text;
    std::string warning;
  };
  // The entries are unsorted in each case, so a check that let one through would show as a
  // rewrite. In the first, sorting merges the two "House" lines and 5 entries become 4; writing
  // that would drop a line from the file, so the count check refuses it.
  const std::vector<Case> cases = {
      {"a crate listed twice",
       "[begin record]\n[crate]House\n[crate]B\n[crate]House\n[crate]A\n[crate]C\n[end record]\n",
       "neworder.pref: entry count changed (5 -> 4), refusing to write"},
      {"carriage returns", "[begin record]\r\n[crate]B\r\n[crate]A\r\n[end record]\r\n",
       "neworder.pref: unexpected first line \"[begin record]\\r\" (expected \"[begin record]\")"},
      {"byte-order mark", "\xEF\xBB\xBF[begin record]\n[crate]B\n[crate]A\n[end record]\n",
       "neworder.pref: unexpected first line \"\\u{feff}[begin record]\" (expected \"[begin "
       "record]\")"},
      {"no final newline", "[begin record]\n[crate]B\n[crate]A\n[end record]",
       "neworder.pref: expected the file to end with a newline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder serato;
    write_pref(serato / "neworder.pref", c.text);
    EXPECT_EQ(update_crate_order(serato.path()), (CrateOrderOutcome{false, c.warning}));
    EXPECT_EQ(testing::read_bytes(serato / "neworder.pref"), encode_utf16_be(c.text));
    EXPECT_EQ(folder_listing(serato.path()), (std::set<std::string>{"neworder.pref"}));
  }
}

TEST(UpdateCrateOrder, WarnsInPortugueseWhenThereIsNoRegularFile) {
  testing::ScratchFolder serato;
  EXPECT_EQ(update_crate_order(serato.path()), (CrateOrderOutcome{false, kNotFound}));
  // The path now exists but is a folder, which must give the same warning as a missing file.
  std::filesystem::create_directories(serato / "neworder.pref");
  EXPECT_EQ(update_crate_order(serato.path()), (CrateOrderOutcome{false, kNotFound}));
}

TEST(RewriteNeworderPref, StopsWithTheSystemTextBeforeTouchingTheFile) {
  testing::ScratchFolder serato;
  auto missing = rewrite_neworder_pref(serato / "neworder.pref");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), tavix::testing::missing_file_text());

  // The backup copy cannot be put in place: the file stays as it was, and only the copy's
  // temporary file is left (the next write removes it once it is stale).
  write_pref(serato / "neworder.pref", kExample);
  // A folder under the backup's name blocks the copy. The backup is put in place before the main
  // file is replaced, so this failure must leave the original intact.
  std::filesystem::create_directories(serato / "neworder.pref.bak");
  auto blocked = rewrite_neworder_pref(serato / "neworder.pref");
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), platform::is_a_folder_error().text());
  EXPECT_EQ(testing::read_bytes(serato / "neworder.pref"), encode_utf16_be(kExample));
  auto listing = folder_listing(serato.path());
  // erase returns how many names it removed, so 2 proves that both were listed and leaves just the
  // temporary file in the set.
  EXPECT_EQ(listing.erase("neworder.pref") + listing.erase("neworder.pref.bak"), 2u);
  // Must stop the test on failure, because the next line dereferences begin().
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_TRUE(listing.begin()->starts_with(".neworder.pref.bak.")) << *listing.begin();
}

// The suffix is added to the whole name and does not replace the extension. A name that is not
// valid UTF-8 falls back to "neworder.pref.bak" in the same folder.
TEST(NeworderBackupPath, AppendsBakToTheFileName) {
  EXPECT_EQ(neworder_backup_path("/s/neworder.pref"), "/s/neworder.pref.bak");
  EXPECT_EQ(neworder_backup_path("/s/other.pref"), "/s/other.pref.bak");
#ifndef _WIN32
  // Only Linux names a file with bytes that are no UTF-8: every Windows name reads as text.
  EXPECT_EQ(neworder_backup_path(platform::path_from_utf8("/s/\xFF")), "/s/neworder.pref.bak");
#endif
}

}  // namespace
}  // namespace tavix::serato
