#include "serato/crate_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::serato {
namespace {

NeworderPref pref_of(std::vector<std::string> entries) {
  return {"[begin record]", std::move(entries), "[end record]"};
}

TEST(CompareCrateNames, FoldsCaseWithFullUnicodeThenBreaksTiesByBytes) {
  struct Case {
    std::string first;
    std::string second;
  };
  // Each pair is in order: first sorts strictly before second.
  const std::vector<Case> ordered = {
      {"Deep", "deep"},
      {"deep", "Deeper"},
      {"apple", "Banana"},
      {"A", "a"},
      {"", "A"},
      // "É" lower-cases to "é", which sorts after every ASCII letter.
      {"zebra", "Écran"},
      {"Écran", "écran"},
      // Full mapping: "İ" becomes "i" + U+0307, so it sorts after "i" and before "j".
      {"i", "\xC4\xB0"},
      {"\xC4\xB0", "j"},
      // The root locale, never a Turkish one: "I" lower-cases to "i", before dotless "ı".
      {"I", "\xC4\xB1"},
      // Final sigma: "ΟΔΟΣ" lower-cases to "οδος" (final ς U+03C2 before σ U+03C3).
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
  };
  for (const Case& c : ordered) {
    SCOPED_TRACE(c.first + " < " + c.second);
    EXPECT_TRUE(compare_crate_names(c.first, c.second));
    EXPECT_FALSE(compare_crate_names(c.second, c.first));
  }
  EXPECT_FALSE(compare_crate_names("Same", "Same"));
}

TEST(BuildCrateOrder, PutsSubCratesUnderTheirParentAndSiblingsInFoldedOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    std::vector<std::string> ordered;
  };
  const std::vector<Case> cases = {
      {"the worked example",
       {"Techno", "House%%Deep", "house", "House", "A%%B%%C", "Zed%%x"},
       {"A%%B%%C", "House", "House%%Deep", "house", "Techno", "Zed%%x"}},
      {"parent only implied", {"B", "A%%B", "C"}, {"A%%B", "B", "C"}},
      {"empty segment comes first among the children",
       {"A%%Sub", "A%%", "A"},
       {"A", "A%%", "A%%Sub"}},
      {"empty entry", {"B", ""}, {"", "B"}},
      {"sub-crates sort inside their parent only", {"a%%Z", "B", "a%%b"}, {"a%%b", "a%%Z", "B"}},
      {"duplicates collapse", {"House", "Techno", "House"}, {"House", "Techno"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NeworderPref ordered = build_crate_order(pref_of(c.entries));
    EXPECT_EQ(ordered.entries, c.ordered);
    EXPECT_EQ(ordered.header, "[begin record]");
    EXPECT_EQ(ordered.footer, "[end record]");
  }
}

TEST(BuildCrateOrder, HandlesVeryDeepNamesWithoutRecursion) {
  std::string deep = "x";
  for (int i = 0; i < 200000; ++i) deep += "%%x";
  const NeworderPref ordered = build_crate_order(pref_of({deep, "x"}));
  EXPECT_EQ(ordered.entries, (std::vector<std::string>{"x", deep}));
}

}  // namespace
}  // namespace tavix::serato
