// The durable write batch: unique temporary names, stale leftovers, commit order.
#include "serato/write_batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "lib/utf8.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/file_io.h"
#include "serato/scratch_folder.h"
#include "serato/utf16.h"

namespace tavix::serato {
namespace {

using testing::folder_listing;
using testing::read_text;
using testing::write_text;

// Sets the modification time two minutes back. The stale-file test expects a temporary of that age
// to be swept and one just written to stay, so the age limit must lie between the two.
void make_old(const std::filesystem::path& path) {
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
}

TEST(WriteBatch, TemporaryNamesAreHiddenUniqueAndOurs) {
  testing::ScratchFolder folder;
  WriteBatch batch(folder.path());
  // The same target is asked for twice on purpose: the names must differ even then, or two writes
  // of one crate would share a temporary.
  auto first = batch.new_temporary(folder / "A%%B.crate");
  auto second = batch.new_temporary(folder / "A%%B.crate");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  for (const auto& path : {*first, *second}) {
    const std::string name = platform::path_to_utf8(path.filename());
    EXPECT_TRUE(name.starts_with(".A%%B.crate.") && name.ends_with(".tavix-tmp")) << name;
    EXPECT_TRUE(is_temporary_file_name(name));
  }
  // Each name misses a part of the pattern: nothing before the suffix, no suffix and no dot, a dot
  // without the suffix, the suffix without a leading dot.
  for (const char* name : {".tavix-tmp", "A.crate", ".A.crate", "A.crate.tavix-tmp"}) {
    EXPECT_FALSE(is_temporary_file_name(name)) << name;
  }
}

// A temporary name is 24 bytes longer than the name it keeps; a long target's name must
// still get one that fits where the target's fits, in bytes (Linux) and UTF-16 units (Windows).
TEST(WriteBatch, TemporaryNamesAreNoLongerThanALongTargetName) {
  const std::string cjk = "\xE4\xB8\xAD";        // 3 bytes, 1 unit
  const std::string emoji = "\xF0\x9F\x8E\xB5";  // 4 bytes, 2 units
  const std::vector<std::string> names = {
      "A%%B.crate",
      std::string(64, 'x'),
      std::string(65, 'x'),
      std::string(226, 'a') + ".crate",
      std::string(249, 'a') + ".crate",
      std::string(230, 'a') + cjk + cjk + cjk + cjk + cjk + cjk + cjk + cjk,
      std::string(200, 'a') + emoji + emoji + emoji + emoji + emoji + emoji + emoji + emoji,
  };
  for (const std::string& name : names) {
    const std::string part = temporary_name_part(name);
    // Built by hand with a unique part of 12 letters, which gives the 24 extra bytes: 1 for the
    // leading dot, 13 for the dot and letters, 10 for the suffix.
    const std::string temporary = "." + part + ".abcdefghijkl.tavix-tmp";
    // The part must be a prefix of the name and must not end inside a multi-byte character.
    EXPECT_TRUE(name.starts_with(part) && is_valid_utf8(part)) << name;
    // Names of up to 64 bytes are kept whole, although their temporary is then longer than the
    // target. At 65 bytes the cut begins, and the part may have at most 65 - 24 = 41 bytes.
    if (name.size() <= 64) {
      EXPECT_EQ(part, name);
      continue;
    }
    EXPECT_LE(temporary.size(), name.size()) << name;
    // Bytes alone are not enough. The CJK name has 230 + 8 * 3 = 254 bytes but only 238 units;
    // cutting 24 bytes would leave 230 letters, and 230 + 24 = 254 units is too long. The part
    // must shrink to 214 units.
    EXPECT_LE(utf16_units(temporary), utf16_units(name)) << name;
  }

  testing::ScratchFolder folder;
  WriteBatch batch(folder.path());
  // 249 + 6 = 255 bytes, the longest name that common Linux file systems take. With the whole name
  // kept, the temporary would need 279 bytes and could not be created.
  const std::filesystem::path target = folder / (std::string(249, 'a') + ".crate");
  auto temporary = batch.new_temporary(target);
  ASSERT_TRUE(temporary.ok()) << temporary.error();
  EXPECT_TRUE(is_temporary_file_name(platform::path_to_utf8(temporary->filename())));
  write_text(*temporary, "new");
  batch.stage_rename(*temporary, target);
  ASSERT_TRUE(batch.commit().ok());
  EXPECT_EQ(read_text(target), "new");
}

TEST(WriteBatch, OnlyOurOwnStaleTemporariesAreRemoved) {
  testing::ScratchFolder folder;
  // The second name has no unique part between the crate name and the suffix, yet it still counts
  // as a temporary and must go.
  for (const char* name : {".Old.crate.x1.tavix-tmp", ".Old.crate.tavix-tmp", ".hidden",
                           "Keep.crate", ".Fresh.crate.x2.tavix-tmp"}) {
    write_text(folder / name, "x");
    if (std::string(name) != ".Fresh.crate.x2.tavix-tmp") make_old(folder / name);
  }
  // The sweep is a side effect of an ordinary write: replacing New.crate also clears old
  // temporaries of other targets in the same folder.
  ASSERT_TRUE(replace_file_durably(folder / "New.crate", "new").ok());
  EXPECT_EQ(
      folder_listing(folder.path()),
      (std::set<std::string>{".hidden", "Keep.crate", ".Fresh.crate.x2.tavix-tmp", "New.crate"}))
      << "a fresh temporary may belong to a write still running";
}

// Serato or a file manager may be reading a crate while a sync replaces it.
TEST(WriteBatch, CratesAreReplacedWhileAnotherHandleHasThemOpen) {
  testing::ScratchFolder folder;
  write_text(folder / "One.crate", "old");
  // The handle stays open past the replacement. Windows refuses to replace an open file unless the
  // handle shares deletion, so the way open_regular_file opens it matters here too.
  auto one_reader = open_regular_file(folder / "One.crate");
  ASSERT_TRUE(one_reader.has_value());
  auto replaced = replace_file_durably(folder / "One.crate", "new");
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(read_text(folder / "One.crate"), "new");

  // More files than are flushed one by one.
  WriteBatch batch(folder.path());
  std::vector<OpenedFile> readers;
  for (int i = 0; i < 6; ++i) {
    const auto target = folder / ("Many" + std::to_string(i) + ".crate");
    write_text(target, "old");
    auto reader = open_regular_file(target);
    ASSERT_TRUE(reader.has_value());
    // Kept in the vector so that all six files are still open when the batch commits.
    readers.push_back(std::move(*reader));
    auto temporary = batch.new_temporary(target);
    ASSERT_TRUE(temporary.ok());
    write_text(*temporary, "new " + std::to_string(i));
    batch.stage_rename(*temporary, target);
  }
  auto committed = batch.commit();
  ASSERT_TRUE(committed.ok()) << committed.error();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(read_text(folder / ("Many" + std::to_string(i) + ".crate")),
              "new " + std::to_string(i));
  }
}

TEST(WriteBatch, CommitReplacesInOrderAndStopsAtTheFirstFailure) {
  testing::ScratchFolder folder;
  write_text(folder / "a", "old a");
  write_text(folder / "gone", "old");
  std::filesystem::create_directories(folder / "blocked" / "inside");
  WriteBatch batch(folder.path());
  // The backup must end up with the old text although the same commit replaces the file it is
  // copied from.
  ASSERT_TRUE(batch.stage_copy(folder / "a", folder / "a.bak").ok());
  auto temporary = batch.new_temporary(folder / "a");
  ASSERT_TRUE(temporary.ok());
  write_text(*temporary, "new a");
  batch.stage_rename(*temporary, folder / "a");
  batch.stage_removal(folder / "gone");
  // Removing a file that does not exist is no failure: the commit below must still succeed.
  batch.stage_removal(folder / "never-there");
  EXPECT_EQ(read_text(folder / "a"), "old a") << "nothing replaced before commit";
  ASSERT_TRUE(batch.commit().ok());
  EXPECT_EQ(read_text(folder / "a.bak"), "old a");
  EXPECT_EQ(read_text(folder / "a"), "new a");
  EXPECT_FALSE(std::filesystem::exists(folder / "gone"));

  // The batch is used again after its commit. Nothing is written to these two temporaries, yet the
  // checks below expect the first on disk, so new_temporary itself must create the file.
  auto stuck = batch.new_temporary(folder / "blocked");
  auto later = batch.new_temporary(folder / "later");
  ASSERT_TRUE(stuck.ok() && later.ok());
  // A file cannot be renamed over a folder, so this step fails, and being staged first it must
  // keep the later one from running.
  batch.stage_rename(*stuck, folder / "blocked");
  batch.stage_rename(*later, folder / "later");
  auto failed = batch.commit();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), platform::is_a_folder_error().text());
  EXPECT_TRUE(std::filesystem::exists(*stuck)) << "the failed file keeps its temporary name";
  EXPECT_FALSE(std::filesystem::exists(*later)) << "a file never tried is dropped";
  EXPECT_FALSE(std::filesystem::exists(folder / "later"));
}

}  // namespace
}  // namespace tavix::serato
