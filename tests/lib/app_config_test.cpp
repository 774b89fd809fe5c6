/*
 * Pins the settings record's text and value forms by exact comparison. Two tables feed broken
 * input to the readers: file text must be refused with the line and column where reading stopped,
 * an already parsed JSON value with a message that has no position. The other tests cover what the
 * text reader fills in or skips, a write followed by a read, and the two written forms, indented
 * for the file and compact for the reply.
 */
#include "lib/app_config.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tavix {
namespace {

// The error is compared whole, position included, so one changed word or column fails the row. The
// text is a C string that ends at its first NUL, so a row cannot hold a raw NUL byte.
struct BrokenText {
  const char* text;
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const BrokenText& c) { return out << c.text; }

class AppConfigTextErrors : public ::testing::TestWithParam<BrokenText> {};

TEST_P(AppConfigTextErrors, GiveTheReadersTextWithItsPosition) {
  auto config = parse_app_config(GetParam().text);
  ASSERT_FALSE(config.ok()) << GetParam().text;
  EXPECT_EQ(config.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppConfigTextErrors,
    ::testing::Values(
        BrokenText{"", "EOF while parsing a value at line 1 column 0"},
        BrokenText{"hello", "expected value at line 1 column 1"},
        BrokenText{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        BrokenText{"{} x", "trailing characters at line 1 column 4"},
        BrokenText{"null", "invalid type: null, expected struct AppConfig at line 1 column 4"},
        BrokenText{"5", "invalid type: integer `5`, expected struct AppConfig at line 1 column 1"},
        BrokenText{R"("x")",
                   R"(invalid type: string "x", expected struct AppConfig at line 1 column 3)"},
        BrokenText{R"({"slskd_port": 65536})",
                   "invalid value: integer `65536`, expected u16 at line 1 column 20"},
        BrokenText{R"({"slskd_port": -1})",
                   "invalid value: integer `-1`, expected u16 at line 1 column 17"},
        BrokenText{R"({"slskd_port": "5030"})",
                   R"(invalid type: string "5030", expected u16 at line 1 column 21)"},
        BrokenText{R"({"slskd_port": 1.5})",
                   "invalid type: floating point `1.5`, expected u16 at line 1 column 18"},
        BrokenText{R"({"slskd_port": true})",
                   "invalid type: boolean `true`, expected u16 at line 1 column 19"},
        BrokenText{R"({"slskd_port": 01})", "invalid number at line 1 column 17"},
        BrokenText{R"({"slskd_host": null})",
                   "invalid type: null, expected a string at line 1 column 19"},
        BrokenText{R"({"slskd_host": 5})",
                   "invalid type: integer `5`, expected a string at line 1 column 16"},
        BrokenText{R"({"sort_alphabetically": null})",
                   "invalid type: null, expected a boolean at line 1 column 28"},
        BrokenText{R"({"sort_alphabetically": tru})", "expected ident at line 1 column 28"},
        BrokenText{R"({"onboarding_completed": "yes"})",
                   R"(invalid type: string "yes", expected a boolean at line 1 column 30)"},
        BrokenText{R"({"music_library_path": 5})",
                   "invalid type: integer `5`, expected a string at line 1 column 24"},
        BrokenText{R"({"music_library_path": []})",
                   "invalid type: sequence, expected a string at line 1 column 23"},
        BrokenText{R"({"soulseek_share_path": {"a": 1}})",
                   "invalid type: map, expected a string at line 1 column 24"},
        BrokenText{"{\n  \"slskd_host\": \"a\",\n  \"slskd_host\": \"b\"\n}",
                   "duplicate field `slskd_host` at line 3 column 14"},
        BrokenText{R"([null, null, false, null, null, 1, "h", true, null, "id", true, 5])",
                   "trailing characters at line 1 column 65"},
        BrokenText{R"({"other": [1 2]})", "expected `,` or `]` at line 1 column 14"},
        BrokenText{R"({"other": {"x" 1}})", "expected `:` at line 1 column 16"},
        BrokenText{R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        BrokenText{R"({"a":1,})", "trailing comma at line 1 column 8"},
        BrokenText{R"({"slskd_port": 1)", "EOF while parsing an object at line 1 column 16"},
        BrokenText{R"({"slskd_port")", "EOF while parsing an object at line 1 column 13"},
        BrokenText{"{\"music_library_path\": \"a\x01b\"}",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
                   "column 26"},
        BrokenText{R"({"music_library_path": "\q"})", "invalid escape at line 1 column 26"},
        BrokenText{R"({"music_library_path": "\udfb5"})",
                   "lone leading surrogate in hex escape at line 1 column 30"}));

// A key that differs only in case counts as unknown, so Slskd_Host leaves the host at its default.
// An unknown key's whole value is passed over, however it nests. The empty path, by contrast, was
// given and must come back as an empty text, not as the unset default.
TEST(AppConfigText, MissingKeysTakeDefaultsAndUnknownOrMiscasedKeysAreSkipped) {
  auto config = parse_app_config(
      R"({"Slskd_Host": "x", "extra": {"deep": [1, {"a": null}]}, "music_library_path": ""})");
  ASSERT_TRUE(config.ok()) << config.error();
  AppConfig expected;
  expected.music_library_path = "";
  EXPECT_EQ(*config, expected);
}

TEST(AppConfigText, ArrayFormFillsFieldsInOrderAndDefaultsTheRest) {
  // Elements go by position: the second is serato_library_path, the sixth slskd_port, the seventh
  // slskd_host. Seven are given for eleven fields, so the last four keep their defaults. The false
  // for sort_alphabetically shows that the element was read, since the default is true.
  auto config = parse_app_config(R"([null, "/s", false, null, "dj", 7000, "10.0.0.2"])");
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->serato_library_path, "/s");
  EXPECT_FALSE(config->sort_alphabetically);
  EXPECT_EQ(config->soulseek_username, "dj");
  EXPECT_EQ(config->slskd_port, 7000);
  EXPECT_EQ(config->slskd_host, "10.0.0.2");
  EXPECT_FALSE(config->onboarding_completed);
}

TEST(AppConfigText, EscapesAndNonAsciiTextSurviveAWriteAndARead) {
  AppConfig config;
  config.music_library_path = "C:\\Música\\\"DJ\"\n\x01 🎵";
  config.installation_id = "";
  config.slskd_port = 0;
  const std::string text = app_config_to_file_text(config);
  EXPECT_NE(text.find("Música"), std::string::npos) << "non-ASCII is written as UTF-8";
  // The reader refuses raw control characters inside a string, so a byte written unescaped would
  // leave a file that cannot be read back.
  EXPECT_NE(text.find("\\u0001"), std::string::npos);
  auto read_back = parse_app_config(text);
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  EXPECT_EQ(*read_back, config);
}

TEST(AppConfigText, FileFormListsAllElevenKeysInOrderWithoutFinalLineBreak) {
  // Unset fields are written as null, not left out. The default port, host and flags are fixed
  // here too, so changing a default, the key order or the two-space indent fails this comparison.
  EXPECT_EQ(app_config_to_file_text(AppConfig{}),
            "{\n"
            "  \"music_library_path\": null,\n"
            "  \"serato_library_path\": null,\n"
            "  \"sort_alphabetically\": true,\n"
            "  \"download_destination_path\": null,\n"
            "  \"soulseek_username\": null,\n"
            "  \"slskd_port\": 5030,\n"
            "  \"slskd_host\": \"127.0.0.1\",\n"
            "  \"soulseek_share_enabled\": false,\n"
            "  \"soulseek_share_path\": null,\n"
            "  \"installation_id\": null,\n"
            "  \"onboarding_completed\": false\n"
            "}");
}

// Unlike the text rows, the json member has to be well formed: nlohmann's parse throws on anything
// else before the reader under test is called.
struct BrokenValue {
  const char* json;
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const BrokenValue& c) { return out << c.json; }

class AppConfigValueErrors : public ::testing::TestWithParam<BrokenValue> {};

TEST_P(AppConfigValueErrors, GiveTheReadersTextWithoutPosition) {
  auto config = app_config_from_value(nlohmann::json::parse(GetParam().json));
  ASSERT_FALSE(config.ok()) << GetParam().json;
  EXPECT_EQ(config.error(), GetParam().error);
}

// The twelve-element array gets a different message here than in the text table: the length of a
// parsed array is known, so the error gives 12 instead of speaking of trailing characters.
INSTANTIATE_TEST_SUITE_P(
    Table, AppConfigValueErrors,
    ::testing::Values(
        BrokenValue{"null", "invalid type: null, expected struct AppConfig"},
        BrokenValue{R"("x")", R"(invalid type: string "x", expected struct AppConfig)"},
        BrokenValue{R"({"slskd_port": 65536})", "invalid value: integer `65536`, expected u16"},
        BrokenValue{R"({"slskd_port": -1})", "invalid value: integer `-1`, expected u16"},
        BrokenValue{R"({"slskd_port": 2.5})", "invalid type: floating point `2.5`, expected u16"},
        BrokenValue{R"({"slskd_host": null})", "invalid type: null, expected a string"},
        BrokenValue{R"({"sort_alphabetically": null})", "invalid type: null, expected a boolean"},
        BrokenValue{R"({"music_library_path": {"a": 1}})", "invalid type: map, expected a string"},
        BrokenValue{R"([null, null, false, null, null, 1, "h", true, null, "id", true, 5])",
                    "invalid length 12, expected fewer elements in array"}));

TEST(AppConfigValue, ReplyFormIsCompactInDeclaredOrder) {
  // A default nlohmann::json object sorts its keys and would put download_destination_path first,
  // so this comparison fails if the reply is built through one.
  EXPECT_EQ(app_config_to_json(AppConfig{}).text(),
            R"({"music_library_path":null,"serato_library_path":null,"sort_alphabetically":true,)"
            R"("download_destination_path":null,"soulseek_username":null,"slskd_port":5030,)"
            R"("slskd_host":"127.0.0.1","soulseek_share_enabled":false,"soulseek_share_path":null,)"
            R"("installation_id":null,"onboarding_completed":false})");
}

}  // namespace
}  // namespace tavix
