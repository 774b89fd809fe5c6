/*
 * Holds the text JsonWriter builds against nlohmann's dump of the same data, compact and with an
 * indent of 2. The tests chain calls on a writer, end the document with take() and compare its
 * text. Input that a strict dump throws on, such as bytes that are not UTF-8, is checked against
 * literals instead.
 */
#include "lib/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace tavix::json {
namespace {

// A lone string is a whole document, so the result carries its quotes: `a` comes back as three
// characters.
std::string written_string(std::string_view text) {
  return JsonWriter().string(text).take().text();
}

// Well-formed texts come out exactly as nlohmann's compact dump writes them, which the page
// and the golden files were built against.
TEST(JsonWriterTest, StringsMatchTheCompactDump) {
  using namespace std::string_literals;
  // JSON demands an escape below 0x20 only, so \x1f and \x7f lie on either side of that edge. A
  // U+FFFD already in the input is valid text and stays as it is. The last case puts one escape
  // between two long plain runs.
  const std::string cases[] = {
      "",
      "plain ASCII with spaces",
      "quote \" backslash \\ slash /",
      // The literal's own length: a NUL inside ends a plain C string.
      "controls \b\f\n\r\t \x01\x1f\x7f and a NUL \0 inside"s,
      "Ação Ñandú 日本語 🎧 \xEF\xBF\xBD kept",
      std::string(5000, 'x') + "\n" + std::string(5000, 'y'),
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(written_string(text), nlohmann::ordered_json(text).dump()) << text;
  }
}

TEST(JsonWriterTest, BytesThatAreNotUtf8BecomeOneReplacementEach) {
  struct Case {
    std::string in;
    std::string out;
  };
  // A sequence that starts well but is cut short gives one U+FFFD (EF BF BD): E2 82 before `x`
  // counts once. Bytes that can't form a start count singly: C0 AF gives two, and ED A0 80 gives
  // three, since A0 may not follow ED.
  const Case cases[] = {
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},                                  // cut short at the end
      {"\xE2\x82x", "\"\xEF\xBF\xBDx\""},                            // cut short before ASCII
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"ok \xE9t\xE9", "\"ok \xEF\xBF\xBDt\xEF\xBF\xBD\""},          // Latin-1 file name
  };
  for (const Case& c : cases) {
    const std::string written = written_string(c.in);
    EXPECT_EQ(written, c.out);
    // The parser rejects invalid UTF-8, so this checks the output independently of the expected
    // literal.
    EXPECT_TRUE(nlohmann::json::accept(written)) << written;
  }
}

TEST(JsonWriterTest, NumbersMatchTheCompactDump) {
  // The largest 64-bit value would lose its last digits on a detour through double.
  EXPECT_EQ(JsonWriter().number(std::uint64_t{18446744073709551615u}).take().text(),
            "18446744073709551615");
  EXPECT_EQ(JsonWriter().number(std::int64_t{-42}).take().text(), "-42");
  for (const double value : {0.0, 3.0, -1.5, 215.33, 1e21, 1e-7, 0.1}) {
    EXPECT_EQ(JsonWriter().number(value).take().text(), nlohmann::json(value).dump()) << value;
  }
  // JSON has no NaN or infinity, so both become null.
  EXPECT_EQ(JsonWriter().number(std::nan("")).take().text(), "null");
  EXPECT_EQ(JsonWriter().number(INFINITY).take().text(), "null");
}

TEST(JsonWriterTest, NestingAndCommasMatchTheCompactDump) {
  JsonWriter out;
  out.begin_object();
  out.key("empty_object").begin_object().end_object();
  out.key("empty_array").begin_array().end_array();
  out.key("list").string_list({"a", "b"});
  out.key("nested").begin_array();
  out.begin_object().key("x").null().key("y").boolean(true).end_object();
  out.begin_array().number(1).begin_array().end_array().number(2).end_array();
  // Spliced text goes in unparsed, yet still needs the comma that parts it from the array before
  // it.
  out.value(JsonText::verbatim(R"({"spliced":[1]})"));
  out.end_array();
  out.key("maybe").string_or_null(std::nullopt);
  out.key("k\"ey").string_or_null(std::string("v"));
  out.end_object();
  // Parsing and dumping again drops the literal's line break and spaces. It has to be
  // ordered_json, as plain json would sort the keys.
  const auto expected = nlohmann::ordered_json::parse(
      R"({"empty_object":{},"empty_array":[],"list":["a","b"],
          "nested":[{"x":null,"y":true},[1,[],2],{"spliced":[1]}],"maybe":null,"k\"ey":"v"})");
  EXPECT_EQ(out.take().text(), expected.dump());
}

// The program's own files keep the layout nlohmann's dump with an indent of 2 gave them.
TEST(JsonWriterTest, IndentedLayoutMatchesTheDumpWithAnIndentOfTwo) {
  const auto written = [](JsonLayout layout) {
    JsonWriter out(layout);
    out.begin_object();
    out.key("empty_object").begin_object().end_object();
    out.key("empty_array").begin_array().end_array();
    out.key("list").string_list({"a/b", "Música \x01"});
    out.key("nested").begin_array();
    out.begin_object().key("x").null().key("y").boolean(true).end_object();
    out.begin_array().number(1).begin_array().end_array().number(-2.5).end_array();
    out.begin_object().key("deep").begin_object().key("z").number(7).end_object().end_object();
    out.end_array();
    out.key("k\"ey").string("v");
    out.end_object();
    return out.take().take();
  };
  const auto expected = nlohmann::ordered_json::parse(
      R"({"empty_object":{},"empty_array":[],"list":["a/b","Música \u0001"],
          "nested":[{"x":null,"y":true},[1,[],-2.5],{"deep":{"z":7}}],"k\"ey":"v"})");
  EXPECT_EQ(written(JsonLayout::kIndented), expected.dump(2));
  EXPECT_EQ(written(JsonLayout::kCompact), expected.dump());
  // An empty container gets no line break even when indented, and neither does a lone number.
  EXPECT_EQ(JsonWriter(JsonLayout::kIndented).begin_array().end_array().take().text(), "[]");
  EXPECT_EQ(JsonWriter(JsonLayout::kIndented).number(3).take().text(), "3");
}

// Leftover text or comma state from the first document would show up in the second, for example as
// `[1][2]`.
TEST(JsonWriterTest, TakeStartsOver) {
  JsonWriter out;
  out.begin_array().number(1).end_array();
  EXPECT_EQ(out.take().text(), "[1]");
  out.begin_array().number(2).end_array();
  EXPECT_EQ(out.take().text(), "[2]");
  EXPECT_EQ(JsonText().text(), "null");
}

}  // namespace
}  // namespace tavix::json
