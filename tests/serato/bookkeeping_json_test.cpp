/*
 * Pins down the JSON form of two bookkeeping records, the crate references and the manifest, in
 * both directions. Text goes through a parse function that yields either a record or the reader's
 * error text, and a record goes through its to_text function. Reading tolerates surrounding
 * whitespace, unknown members and absent top-level ones, but refuses wrong types, repeated
 * top-level fields and trailing text. Writing has one fixed layout and key order, compared here
 * character by character. The last test joins the two halves by parsing what was just written.
 */
#include "serato/bookkeeping_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavix::serato {
namespace {

// Absent members take defaults, so "{}" gives schema version 1 and no references. A repeated crate
// name inside "references" is accepted and its later list replaces the earlier one, unlike a
// repeated top-level field, which is an error.
TEST(BookkeepingJson, LoadsReferencesByTheReadingRules) {
  struct Case {
    const char* name;
    std::string text;
    CrateReferences record;
  };
  const std::vector<Case> cases = {
      {"empty object", "{}", {1, {}}},
      {"whitespace around", " \t\r\n{}\n\r\t ", {1, {}}},
      {"carried schema version", R"({"schema_version": 7})", {7, {}}},
      {"largest schema version", R"({"schema_version": 4294967295})", {4294967295u, {}}},
      {"other members ignored",
       R"({"note": {"deep": [1, null]}, "references": {"A.crate": ["a"]}})",
       {1, {{"A.crate", {"a"}}}}},
      {"a crate twice keeps the later list",
       R"({"references": {"A.crate": ["a"], "A.crate": ["b"]}})",
       {1, {{"A.crate", {"b"}}}}},
      {"unicode and escapes",
       R"({"references": {"M\u00fasica.crate": ["a\\b\"c", "\ud83c\udfb5"]}})",
       {1, {{"Música.crate", {"a\\b\"c", "\xF0\x9F\x8E\xB5"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = parse_crate_references(c.text);
    // Stops the whole test at the first text that fails to parse, because the next line
    // dereferences the result.
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(*record, c.record);
  }
}

TEST(BookkeepingJson, LoadsTheManifestByTheReadingRules) {
  // The version comes after the crates and an entry carries an unknown "extra" member: neither the
  // order of members nor additions inside an entry may disturb loading.
  auto record = parse_manifest(R"({
  "managed_crates": {
    "House%%Deep.crate": {"source_path": ["House", "Deep"], "extra": true},
    "House.crate": {"source_path": ["House"]}
  },
  "schema_version": 2
})");
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(*record, (Manifest{2,
                               {{"House%%Deep.crate", ManagedCrateEntry{{"House", "Deep"}}},
                                {"House.crate", ManagedCrateEntry{{"House"}}}}}));
  // A manifest without any members equals a default-built one, so a file that lacks both fields
  // needs no special handling by the caller.
  auto empty = parse_manifest("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, Manifest{});
}

// The error texts are compared whole, position included. For a bad value the column is that of its
// last character: in {"schema_version": -1} the value fills columns 20 and 21, so 21 is reported.
// A repeated field is reported at the closing quote of its second key, and a missing one at the
// closing brace of the entry that lacks it.
TEST(BookkeepingJson, RejectsBrokenFilesWithTheReaderText) {
  struct Case {
    const char* name;
    // Selects the parser: true for parse_manifest, false for parse_crate_references.
    bool manifest;
    std::string text;
    std::string error;
  };
  // Null never stands for an absent member: leaving out "references" gives the default, while
  // giving it as null is a type error. Likewise source_path has no default, so an entry without it
  // fails the whole manifest.
  const std::vector<Case> cases = {
      {"zero bytes", false, "", "EOF while parsing a value at line 1 column 0"},
      {"byte-order mark", false, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"duplicated top-level key", false, "{\n  \"schema_version\": 1,\n  \"schema_version\": 2\n}",
       "duplicate field `schema_version` at line 3 column 18"},
      {"negative schema version", false, R"({"schema_version": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {"fractional schema version", false, R"({"schema_version": 1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 22"},
      {"null schema version", false, R"({"schema_version": null})",
       "invalid type: null, expected u32 at line 1 column 23"},
      {"schema version too large", false, R"({"schema_version": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {"null references", false, R"({"references": null})",
       "invalid type: null, expected a map at line 1 column 19"},
      {"a list that is not of strings", false, R"({"references": {"A.crate": [1]}})",
       "invalid type: integer `1`, expected a string at line 1 column 29"},
      {"text after the object", false, "{} x", "trailing characters at line 1 column 4"},
      {"null instead of an object", false, "null",
       "invalid type: null, expected struct CrateReferences at line 1 column 4"},
      {"entry without source_path", true, R"({"managed_crates": {"A.crate": {"x": 1}}})",
       "missing field `source_path` at line 1 column 39"},
      {"entry that is a text", true, R"({"managed_crates": {"A.crate": "A"}})",
       "invalid type: string \"A\", expected struct ManagedCrateEntry at line 1 column 34"},
      {"null source_path", true, R"({"managed_crates": {"A.crate": {"source_path": null}}})",
       "invalid type: null, expected a sequence at line 1 column 51"},
      {"duplicated manifest key", true, R"({"managed_crates": {}, "managed_crates": {}})",
       "duplicate field `managed_crates` at line 1 column 39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept as a string of its own, since the parse result is a temporary that is gone when this
    // statement ends.
    const std::string error =
        c.manifest ? parse_manifest(c.text).error() : parse_crate_references(c.text).error();
    EXPECT_EQ(error, c.error);
  }
}

TEST(BookkeepingJson, WritesThePrettyFormWithoutFinalNewline) {
  // Empty maps stay on one line as {}, and the text stops at the closing brace, so a newline added
  // at the end would break the comparison.
  EXPECT_EQ(crate_references_to_text(CrateReferences{}),
            "{\n  \"schema_version\": 1,\n  \"references\": {}\n}");
  EXPECT_EQ(manifest_to_text(Manifest{}),
            "{\n  \"schema_version\": 1,\n  \"managed_crates\": {}\n}");

  CrateReferences references{7, {}};
  references.references["House.crate"] = {"Música/a.mp3", "tab\there \"q\" \\ \x01"};
  // Added after "House.crate" yet expected before it, as '%' (0x25) sorts below '.' (0x2E). The
  // empty list also shows that [] stays on one line while a filled list puts each item on its own.
  references.references["House%%Deep.crate"] = {};
  EXPECT_EQ(crate_references_to_text(references),
            "{\n"
            "  \"schema_version\": 7,\n"
            "  \"references\": {\n"
            "    \"House%%Deep.crate\": [],\n"
            "    \"House.crate\": [\n"
            "      \"Música/a.mp3\",\n"
            "      \"tab\\there \\\"q\\\" \\\\ \\u0001\"\n"
            "    ]\n"
            "  }\n"
            "}");

  // Given as B then A and written as A then B, so the key order of the output does not depend on
  // the order of insertion. The empty source_path of A is still written, because reading an entry
  // back requires that member.
  Manifest manifest{1, {{"B.crate", ManagedCrateEntry{{"B"}}}, {"A.crate", ManagedCrateEntry{{}}}}};
  EXPECT_EQ(manifest_to_text(manifest),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"managed_crates\": {\n"
            "    \"A.crate\": {\n"
            "      \"source_path\": []\n"
            "    },\n"
            "    \"B.crate\": {\n"
            "      \"source_path\": [\n"
            "        \"B\"\n"
            "      ]\n"
            "    }\n"
            "  }\n"
            "}");
}

// Bytes must compare as unsigned values: "é" starts with 0xC3 and comes last, but as a signed char
// it would be negative and come first. No case folding or locale takes part, so 'B' (0x42)
// precedes 'b' (0x62).
TEST(BookkeepingJson, OrdersKeysByTheirUtf8Bytes) {
  CrateReferences references;
  for (const char* name : {"é.crate", "b.crate", "B.crate", "b%%c.crate", "z.crate"}) {
    references.references[name] = {};
  }
  EXPECT_EQ(crate_references_to_text(references),
            "{\n  \"schema_version\": 1,\n  \"references\": {\n"
            "    \"B.crate\": [],\n    \"b%%c.crate\": [],\n    \"b.crate\": [],\n"
            "    \"z.crate\": [],\n    \"é.crate\": []\n  }\n}");
}

// Layout is left out here; what counts is that no content is lost, including names outside ASCII
// and an entry with an empty source_path.
TEST(BookkeepingJson, WrittenFormLoadsBackToTheSameRecord) {
  Manifest manifest{3, {{"Ä%%b.crate", ManagedCrateEntry{{"Ä", "b"}}}, {"z.crate", {}}}};
  auto manifest_back = parse_manifest(manifest_to_text(manifest));
  ASSERT_TRUE(manifest_back.ok()) << manifest_back.error();
  EXPECT_EQ(*manifest_back, manifest);

  // The repeated "x" must survive, since the list is a sequence and not a set, and the line break
  // must come back from its escaped form.
  CrateReferences references{1, {{"a.crate", {"x", "x", "\n"}}}};
  auto references_back = parse_crate_references(crate_references_to_text(references));
  ASSERT_TRUE(references_back.ok()) << references_back.error();
  EXPECT_EQ(*references_back, references);
}

}  // namespace
}  // namespace tavix::serato
