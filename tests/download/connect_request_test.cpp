/*
 * Checks how a JSON value becomes a connect request or an error text. The tests mostly start from
 * a fresh valid object, change one or more keys, and pass it to
 * connect_soulseek_request_from_value. They cover the two accepted shapes, the exact wording of
 * each refusal, and texts that must come through unaltered.
 */
#include "download/slskd/connect_request.h"

#include <gtest/gtest.h>

namespace tavix::slskd {
namespace {

nlohmann::json valid_request() {
  return {{"soulseek_username", "dj"}, {"soulseek_password", "segredo"},
          {"share_enabled", false},    {"share_path", nullptr},
          {"host", "127.0.0.1"},       {"port", 5030}};
}

TEST(ConnectRequestTest, ReadsTheObjectAndTheArrayForm) {
  auto request = connect_soulseek_request_from_value(valid_request());
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->soulseek_username, "dj");
  EXPECT_EQ(request->soulseek_password, "segredo");
  EXPECT_EQ(request->port, 5030);

  // The password and the share path may be missing altogether, and a key the request doesn't know
  // is ignored, whatever its value.
  auto minimal = valid_request();
  minimal.erase("soulseek_password");
  minimal.erase("share_path");
  minimal["unknown"] = {1, 2};
  request = connect_soulseek_request_from_value(minimal);
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_FALSE(request->soulseek_password.has_value());

  // In the array form the position names the field: "/music" in the fourth place becomes
  // share_path, and the sixth is the port. 65535 is the largest port that still fits u16.
  request = connect_soulseek_request_from_value(
      nlohmann::json::array({"dj", nullptr, true, "/music", "localhost", 65535}));
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->share_path, "/music");
  EXPECT_EQ(request->port, 65535);
}

TEST(ConnectRequestTest, WrongTypesAndRangesAreRefused) {
  struct Case {
    std::string key;
    nlohmann::json value;
    std::string text;
  };
  // Each row replaces one key of a valid request, so the error can come only from that key. 65536
  // and -1 are integers outside 0 to 65535, hence "invalid value"; 50.5 and "5030" are not
  // integers, hence "invalid type".
  const Case cases[] = {
      {"soulseek_username", 5, "invalid type: integer `5`, expected a string"},
      {"soulseek_username", nullptr, "invalid type: null, expected a string"},
      {"soulseek_password", true, "invalid type: boolean `true`, expected a string"},
      {"share_enabled", "sim", "invalid type: string \"sim\", expected a boolean"},
      {"share_path", nlohmann::json::object(), "invalid type: map, expected a string"},
      {"host", nlohmann::json::array(), "invalid type: sequence, expected a string"},
      {"port", 65536, "invalid value: integer `65536`, expected u16"},
      {"port", -1, "invalid value: integer `-1`, expected u16"},
      {"port", 50.5, "invalid type: floating point `50.5`, expected u16"},
      {"port", "5030", "invalid type: string \"5030\", expected u16"},
  };
  for (const auto& c : cases) {
    auto value = valid_request();
    value[c.key] = c.value;
    auto request = connect_soulseek_request_from_value(value);
    ASSERT_FALSE(request.ok()) << c.key << " " << c.value.dump();
    EXPECT_EQ(request.error(), c.text) << c.key;
  }
  for (const char* key : {"soulseek_username", "share_enabled", "host", "port"}) {
    auto value = valid_request();
    value.erase(key);
    auto request = connect_soulseek_request_from_value(value);
    ASSERT_FALSE(request.ok()) << key;
    EXPECT_EQ(request.error(), "missing field `" + std::string(key) + "`");
  }
}

TEST(ConnectRequestTest, TextsArriveByteForByte) {
  const std::string large(10 * 1024 * 1024, 'a');
  // The length is given because the text holds a NUL: without it the string would end after "a".
  const std::string controls = std::string("a\0b\x01\x1f\n\"-", 8);
  auto value = valid_request();
  value["soulseek_username"] = large;
  value["soulseek_password"] = controls;
  // Nine characters and a NUL make ten; the size check below fails if the NUL is cut off.
  value["host"] = std::string("127.0.0.1\0", 10);
  auto request = connect_soulseek_request_from_value(value);
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request->soulseek_username, large);
  EXPECT_EQ(request->soulseek_password, controls);
  EXPECT_EQ(request->host.size(), 10u);
}

}  // namespace
}  // namespace tavix::slskd
