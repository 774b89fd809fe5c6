/*
 * Checks the edits of two in-memory maps, crate file name to track list and crate file name to
 * managed entry, and the test that a managed file name must pass. The edits change a map in place
 * and return nothing that is looked at here, so the tests compare the whole map: a stray key or a
 * changed track order fails just like a missing entry. No disk is involved. Keys are plain text,
 * with "%%" between the levels of a nested crate.
 */
#include "serato/crate_references.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::serato {
namespace {

using Tracks = std::vector<std::string>;

TEST(CrateReferenceEdits, AddKeepsOneCopyOfAnExactPath) {
  CrateReferenceMap references{{"House.crate", {"a.mp3"}}};
  add_crate_reference(references, "House.crate", "a.mp3");
  // Paths match byte for byte: "A.mp3" differs in case and becomes a second entry, while the
  // repeated "a.mp3" above adds nothing.
  add_crate_reference(references, "House.crate", "A.mp3");
  // The add creates a missing crate key, so callers need not insert it first.
  add_crate_reference(references, "New.crate", "b.mp3");
  EXPECT_EQ(references,
            (CrateReferenceMap{{"House.crate", {"a.mp3", "A.mp3"}}, {"New.crate", {"b.mp3"}}}));
}

TEST(CrateReferenceEdits, RemoveDropsTheKeyAndIgnoresAbsentOnes) {
  CrateReferenceMap references{{"A.crate", {"a"}}, {"B.crate", {"b"}}};
  remove_crate_references(references, "A.crate");
  remove_crate_references(references, "Absent.crate");
  EXPECT_EQ(references, (CrateReferenceMap{{"B.crate", {"b"}}}));
}

TEST(CrateReferenceEdits, ReplaceSwapsThePathEverywhereInPlace) {
  // Replacing does not merge duplicates: B already lists "new", so its "old" becomes a second
  // "new". Positions stay, which is why "x" remains in the middle of A.
  CrateReferenceMap references{{"A.crate", {"old", "x", "old"}}, {"B.crate", {"new", "old"}}};
  replace_track_reference(references, "old", "new");
  EXPECT_EQ(references,
            (CrateReferenceMap{{"A.crate", {"new", "x", "new"}}, {"B.crate", {"new", "new"}}}));
  replace_track_reference(references, "x", "x");
  EXPECT_EQ(references.at("A.crate"), (Tracks{"new", "x", "new"}));
}

TEST(CrateReferenceEdits, CrateNamesUnderMatchTheCrateAndItsSubCratesOnly) {
  const CrateReferenceMap references{{"Old%%Sub.crate", {}},
                                     {"Old.crate", {}},
                                     {"Older.crate", {}},
                                     {"Old", {}},
                                     {"Old.CRATE", {}}};
  // The third argument is the prefix that marks sub-crates. "Older.crate" shares the letters "Old"
  // but has neither the exact name nor that prefix, and "Old.CRATE" fails because the extension is
  // case-sensitive. The result is in byte order, '%' before '.'.
  EXPECT_EQ(crate_names_under(references, "Old", "Old%%"),
            (std::vector<std::string>{"Old", "Old%%Sub.crate", "Old.crate"}));
}

TEST(CrateReferenceEdits, RenameReKeysTheCrateAndItsSubCrates) {
  struct Case {
    const char* name;
    CrateReferenceMap before;
    std::vector<std::string> old_segments;
    std::vector<std::string> new_segments;
    CrateReferenceMap after;
  };
  const CrateReferenceMap four_keys{{"Old.crate", {"a"}},
                                    {"Old%%Sub.crate", {"b"}},
                                    {"Older.crate", {"c"}},
                                    {"New.crate", {"d"}}};
  // In the merge, "Old.crate" lands on an existing "New.crate", so its track goes after the one
  // already there: "d", then "a". The sub-crate keeps its tail and becomes "New%%Sub.crate".
  // Segments {"A", "B"} stand for "A%%B", so the parent "A.crate" stays. Equal or empty old
  // segments leave the map alone.
  const std::vector<Case> cases = {
      {"merge into an existing crate",
       four_keys,
       {"Old"},
       {"New"},
       {{"New.crate", {"d", "a"}}, {"New%%Sub.crate", {"b"}}, {"Older.crate", {"c"}}}},
      {"nested to top level",
       {{"A.crate", {"x"}}, {"A%%B.crate", {"y"}}, {"A%%B%%X.crate", {"z"}}},
       {"A", "B"},
       {"C"},
       {{"A.crate", {"x"}}, {"C.crate", {"y"}}, {"C%%X.crate", {"z"}}}},
      {"a key without the extension gains it",
       {{"Old", {"a"}}},
       {"Old"},
       {"New"},
       {{"New.crate", {"a"}}}},
      {"same segments", four_keys, {"Old"}, {"Old"}, four_keys},
      {"empty old segments", four_keys, {}, {"New"}, four_keys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrateReferenceMap references = c.before;
    rename_crate_references(references, c.old_segments, c.new_segments);
    EXPECT_EQ(references, c.after);
  }
}

TEST(ManagedCrateEdits, RecordReplacesAndRemoveIgnoresAbsentKeys) {
  ManagedCrateMap managed;
  record_managed_crate(managed, "A.crate", {"A"});
  // The second record for a key overwrites the segments, it does not append to them.
  record_managed_crate(managed, "A.crate", {"Music", "A"});
  remove_managed_crate(managed, "Absent.crate");
  EXPECT_EQ(managed, (ManagedCrateMap{{"A.crate", ManagedCrateEntry{{"Music", "A"}}}}));
  remove_managed_crate(managed, "A.crate");
  EXPECT_TRUE(managed.empty());
}

TEST(ManagedCrateFileName, AcceptsOnlyOnePlainComponentEndingInCrate) {
  // Leading dots are fine when more follows: "..x.crate" is an ordinary name, not a step to the
  // parent folder.
  for (const char* safe : {"House.crate", "House%%Deep.crate", "Música ação.crate", "..x.crate"}) {
    EXPECT_TRUE(managed_crate_file_name_is_safe(safe)) << safe;
  }
  // The last name passes its length, 8, because building it from the literal alone would stop at
  // the NUL and test just "a". "House.crate.bak" contains the extension but does not end with it.
  const std::vector<std::string> unsafe = {"",
                                           ".",
                                           "..",
                                           "House",
                                           "House.crate.bak",
                                           "../evil.crate",
                                           "a/b.crate",
                                           "/etc/x.crate",
                                           "Sub/..",
                                           std::string("a\0.crate", 8)};
  for (const std::string& name : unsafe) {
    EXPECT_FALSE(managed_crate_file_name_is_safe(name)) << name;
  }
}

}  // namespace
}  // namespace tavix::serato
