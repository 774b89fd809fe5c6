/*
 * Tests how the crate references and the manifest of managed crates are loaded from and saved to
 * two JSON files in the Tavix folder. A missing file loads as a new record, while one that cannot
 * be read or parsed is an error, so a damaged file is not mistaken for an empty one and then saved
 * over. Saving makes the folder if needed and swaps in a complete new file. Each test works in a
 * scratch folder of its own.
 */
#include "serato/bookkeeping_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "serato/scratch_folder.h"
#include "support/error_texts.h"

namespace tavix::serato {
namespace {

using testing::folder_listing;

TEST(BookkeepingFiles, MissingFilesLoadAsNewRecordsAndCreateNothing) {
  testing::ScratchFolder serato;
  auto references = load_crate_references(serato.path());
  auto manifest = load_managed_crates(serato.path());
  ASSERT_TRUE(references.ok() && manifest.ok());
  EXPECT_EQ(*references, CrateReferences{});
  EXPECT_EQ(*manifest, Manifest{});
  // Loading only reads: not even the Tavix folder is created.
  EXPECT_TRUE(folder_listing(serato.path()).empty());
}

TEST(BookkeepingFiles, UnreadableOrInvalidFilesFailTheLoad) {
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  // An empty file is damage, not a missing file. The bad byte sits inside a key and is reported as
  // an encoding error, not as a JSON one. The byte-order mark is not skipped, although the {}
  // after it is valid JSON.
  const std::vector<Case> cases = {
      {"zero bytes", "", "EOF while parsing a value at line 1 column 0"},
      {"not UTF-8", "{\"references\": {\"\xFF\": []}}", "stream did not contain valid UTF-8"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder serato;
    std::filesystem::create_directories(serato / "Tavix");
    testing::write_text(serato / "Tavix/crate_references.json", c.content);
    // Both files get the same content, so the two loaders must report the same text for the same
    // damage.
    testing::write_text(serato / "Tavix/managed_crates.json", c.content);
    EXPECT_EQ(load_crate_references(serato.path()).error(), c.error);
    EXPECT_EQ(load_managed_crates(serato.path()).error(), c.error);
  }
  testing::ScratchFolder serato;
  // A folder in the file's place is an error too, and does not count as a missing file.
  std::filesystem::create_directories(serato / "Tavix/managed_crates.json");
  EXPECT_EQ(load_managed_crates(serato.path()).error(), platform::is_a_folder_error().text());
}

TEST(BookkeepingFiles, FirstSaveCreatesTheFolderAndWritesThePrettyForm) {
  testing::ScratchFolder serato;
  ASSERT_TRUE(save_crate_references(serato.path(), CrateReferences{}).ok());
  ASSERT_TRUE(save_managed_crates(serato.path(), Manifest{}).ok());
  // The text is compared exactly: two-space indents, no line break at the end, empty maps on one
  // line and version 1 for a new record.
  EXPECT_EQ(testing::read_text(serato / "Tavix/crate_references.json"),
            "{\n  \"schema_version\": 1,\n  \"references\": {}\n}");
  EXPECT_EQ(testing::read_text(serato / "Tavix/managed_crates.json"),
            "{\n  \"schema_version\": 1,\n  \"managed_crates\": {}\n}");
  EXPECT_EQ(
      folder_listing(serato.path()),
      (std::set<std::string>{"Tavix", "Tavix/crate_references.json", "Tavix/managed_crates.json"}));
}

TEST(BookkeepingFiles, SaveKeepsTheSchemaVersionAndDropsUnknownMembers) {
  testing::ScratchFolder serato;
  std::filesystem::create_directories(serato / "Tavix");
  // Version 7 must come back as 7 and not be reset to the 1 of new records. The members "note" and
  // "y" are accepted on loading but are not carried into the record, so the save leaves them out.
  testing::write_text(
      serato / "Tavix/managed_crates.json",
      R"({"schema_version": 7, "note": "x", "managed_crates": {"A.crate": {"source_path": ["A"], "y": 1}}})");
  auto manifest = load_managed_crates(serato.path());
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  ASSERT_TRUE(save_managed_crates(serato.path(), *manifest).ok());
  EXPECT_EQ(testing::read_text(serato / "Tavix/managed_crates.json"),
            "{\n  \"schema_version\": 7,\n  \"managed_crates\": {\n    \"A.crate\": {\n"
            "      \"source_path\": [\n        \"A\"\n      ]\n    }\n  }\n}");
}

// A damaged key is no file name: it stays in the manifest as it was, and nothing names it as
// a file.
TEST(BookkeepingFiles, KeysThatAreNoSafeFileNameSurviveLoadAndSave) {
  testing::ScratchFolder serato;
  Manifest manifest;
  // The name is only a key in the JSON text here, so saving it touches no file outside the folder.
  record_managed_crate(manifest.managed_crates, "../../outside.crate", {"x"});
  record_managed_crate(manifest.managed_crates, "Fine.crate", {"Fine"});
  ASSERT_TRUE(save_managed_crates(serato.path(), manifest).ok());
  auto loaded = load_managed_crates(serato.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(*loaded, manifest);
  std::vector<std::string> usable;
  for (const auto& [name, entry] : loaded->managed_crates) {
    // The load does not filter keys, so whoever turns one into a path has to ask this first. Of
    // the two keys only Fine.crate passes.
    if (managed_crate_file_name_is_safe(name)) usable.push_back(name);
  }
  EXPECT_EQ(usable, (std::vector<std::string>{"Fine.crate"}));
}

// The file is replaced by a rename, never truncated and rewritten where it lies: a hard link
// to the old file still sees the old content, and a failed write leaves the file alone.
TEST(BookkeepingFiles, SaveReplacesTheFileInsteadOfRewritingItInPlace) {
  testing::ScratchFolder serato;
  const auto path = serato / "Tavix/crate_references.json";
  ASSERT_TRUE(save_crate_references(serato.path(), CrateReferences{}).ok());
  const std::string old_text = testing::read_text(path);
  // Both names now lead to the same file on disk. Text written in place would show through
  // old-link too, while a rename gives only the first name a new file.
  std::filesystem::create_hard_link(path, serato / "old-link");

  CrateReferences references;
  add_crate_reference(references.references, "A.crate", "a.mp3");
  ASSERT_TRUE(save_crate_references(serato.path(), references).ok());
  EXPECT_EQ(testing::read_text(serato / "old-link"), old_text);
  EXPECT_EQ(*load_crate_references(serato.path()), references);
  // The temporary file used for the swap must not stay behind.
  EXPECT_EQ(folder_listing(serato / "Tavix"), (std::set<std::string>{"crate_references.json"}));

  const auto blocked = serato / "Tavix/managed_crates.json";
  // A folder with something in it cannot be replaced by renaming a file over it, so this save has
  // to fail.
  std::filesystem::create_directories(blocked / "inside");
  auto failed = save_managed_crates(serato.path(), Manifest{});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), platform::is_a_folder_error().text());
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
}

TEST(BookkeepingFiles, SaveFailsWithTheSystemTextWhenTheFolderCannotBeMade) {
  testing::ScratchFolder serato;
  // A plain file takes the name that the folder needs. The save must report that and leave the
  // file's content alone, not clear it out of the way.
  testing::write_text(serato / "Tavix", "a file");
  auto status = save_managed_crates(serato.path(), Manifest{});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), tavix::testing::already_exists_text());
  EXPECT_EQ(testing::read_text(serato / "Tavix"), "a file");
}

}  // namespace
}  // namespace tavix::serato
