/*
 * Checks the two parsers for JSON arguments: parse_page_args takes the arguments alone,
 * parse_page_message a whole message with them under "args". Text that is not valid JSON gives no
 * value from either. A key repeated inside the arguments keeps the parse but lists the argument
 * concerned in `refused`, while a repeat elsewhere in a message rejects it whole.
 */
#include "lib/page_args.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tavix {
namespace {

using nlohmann::json;
using Refused = std::map<std::string, std::string, std::less<>>;

// `refused` maps the name of a top-level argument to its error text, and is empty when no argument
// has a repeated key.
struct ArgsCase {
  const char* text;
  Refused refused;
};

// GoogleTest prints a parameter with this operator, so a failing case shows its JSON text.
std::ostream& operator<<(std::ostream& out, const ArgsCase& c) { return out << c.text; }

class PageArgsCases : public ::testing::TestWithParam<ArgsCase> {};

// The value is nlohmann's own parse of the text (the last of two values wins); only what the
// reader would refuse is added.
TEST_P(PageArgsCases, KeepTheParsedValueAndRefuseTheArgumentsWithARepeatedKey) {
  const ArgsCase& c = GetParam();
  auto parsed = parse_page_args(c.text);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->object, json::parse(c.text));
  EXPECT_EQ(parsed->refused, c.refused);
}

// The map key is the outermost argument, the text names the repeated key. In the third case `b` is
// refused for the two `k` inside its `j`, one level further down.
INSTANTIATE_TEST_SUITE_P(
    Table, PageArgsCases,
    ::testing::Values(
        ArgsCase{R"({"a": {"k": 1, "j": [true, null, 1.5, -2, "x"]}, "b": [[], {}]})", {}},
        ArgsCase{R"({"a": 1, "b": {"c": 1}, "a": 2})", {{"a", "duplicate field `a`"}}},
        ArgsCase{R"({"a": {"k": 1, "k": 1}, "b": {"k": 1, "j": {"k": 2, "k": 3}}})",
                 {{"a", "duplicate field `k`"}, {"b", "duplicate field `k`"}}},
        // The same key in two objects, or at two depths, is no repeat.
        ArgsCase{R"({"a": [{"k": 1}, {"k": 2}], "b": {"k": {"k": 1}}})", {}},
        ArgsCase{R"({"a": [{"k": 1}, {"j": 1, "j": 2}]})", {{"a", "duplicate field `j`"}}},
        // No argument can be read from arguments that are no object.
        ArgsCase{R"([{"k": 1, "k": 2}])", {}}));

TEST(PageArgsTest, TextThatIsNotJsonGivesNothing) {
  // In turn: no text, an object cut short, a trailing comma, text after the end, and a byte that
  // is not UTF-8.
  for (const char* text : {"", "{", R"({"a": 1,})", R"({"a": 1} x)", "{\"a\": \"\xff\"}"}) {
    EXPECT_FALSE(parse_page_args(text).has_value()) << text;
    EXPECT_FALSE(parse_page_message(text).has_value()) << text;
  }
}

// For a case that is not accepted, `message`, `args` and `refused` go unread.
struct MessageCase {
  const char* text;
  bool accepted;
  const char* message;  // without "args"
  const char* args;
  Refused refused;
};

std::ostream& operator<<(std::ostream& out, const MessageCase& c) { return out << c.text; }

class PageMessageCases : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PageMessageCases, SplitTheArgumentsFromTheMessage) {
  const MessageCase& c = GetParam();
  auto parsed = parse_page_message(c.text);
  ASSERT_EQ(parsed.has_value(), c.accepted);
  // Without this return, json::parse would throw on the empty expectations of a rejected case.
  if (!c.accepted) return;
  EXPECT_EQ(parsed->message, json::parse(c.message));
  EXPECT_EQ(parsed->args.object, json::parse(c.args));
  EXPECT_EQ(parsed->args.refused, c.refused);
}

// Missing arguments count as `{}`. Repeats inside "args" leave the message accepted with the last
// values, here `b` as 2 and `c` as 2, but the same repeat inside "more" rejects it.
INSTANTIATE_TEST_SUITE_P(
    Table, PageMessageCases,
    ::testing::Values(
        MessageCase{R"({"key": "k", "cmd": "c", "args": {"a": {"b": 1}}})",
                    true,
                    R"({"key": "k", "cmd": "c"})",
                    R"({"a": {"b": 1}})",
                    {}},
        MessageCase{R"({"cmd": "c"})", true, R"({"cmd": "c"})", "{}", {}},
        MessageCase{R"({"cmd": "c", "args": {"a": {"b": 1, "b": 2}, "c": 1, "c": 2}})",
                    true,
                    R"({"cmd": "c"})",
                    R"({"a": {"b": 2}, "c": 2})",
                    {{"a", "duplicate field `b`"}, {"c", "duplicate field `c`"}}},
        MessageCase{R"({"args": {"a": 1}, "cmd": "c", "more": {"b": 1}})",
                    true,
                    R"({"cmd": "c", "more": {"b": 1}})",
                    R"({"a": 1})",
                    {}},
        // Which command, key or arguments were meant cannot be told.
        MessageCase{R"({"cmd": "a", "cmd": "b"})", false, "", "", {}},
        MessageCase{R"({"cmd": "c", "args": {}, "args": {"a": 1}})", false, "", "", {}},
        MessageCase{R"({"cmd": "c", "more": {"b": 1, "b": 2}})", false, "", "", {}}));

}  // namespace
}  // namespace tavix
