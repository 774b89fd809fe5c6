// The service's records: reading rules (through the reply envelope, as every caller reads them)
// and the front-end form.
#include <gtest/gtest.h>

#include "account/account_user.h"
#include "account/api_envelope.h"
#include "account/bootstrap_records.h"
#include "account/sign_in_records.h"
#include "support/json_text.h"

namespace tavix::account {
namespace {

// Checks how JSON replies become records and how records become the front end's JSON. Bodies are
// put together as text, since duplicate keys, broken UTF-8 and exact number spellings can't be
// expressed through a JSON object. The decode helpers send that text through the reply envelope
// with the record's reader, so a case covers both layers. Most tests are tables of a body and
// whether it decodes; the others compare the written form as a whole string, which fixes key order
// and nulls too. The base texts hold the required members, and cases add to them or cut them down.
const std::string kUser =
    R"({"id":"u1","spotifyId":"s1","displayName":"DJ","roles":["user"],"locale":"pt-BR"})";

// Cuts the closing brace off the base user and appends the members, so they must be non-empty and
// come without a leading comma. Naming a key the base already has yields a duplicate.
std::string user_with(const std::string& extra_members) {
  return kUser.substr(0, kUser.size() - 1) + "," + extra_members + "}";
}

Result<AccountUser> decode_user(const std::string& body) {
  return decode_envelope<AccountUser>(body, read_account_user);
}

// The argument follows the features list directly, so it needs its own leading comma, or may be
// empty. supportUrl and termsUrl are left out, which the reader has to accept. The features list
// is the one "[]" in the default text, and later cases rely on that to replace it.
std::string config_json(const std::string& privacy_url_member = R"(,"privacyUrl":null)") {
  return R"({"loginEnabled":true,"downloadsEnabled":true,"soulseekEnabled":false,)"
         R"("youtubeEnabled":true,"telemetryEnabled":false,"termsVersion":"t1",)"
         R"("privacyVersion":"p1","experimentalFeatures":[])" +
         privacy_url_member + "}";
}

// `members` goes in before the closing braces and needs a leading comma unless empty. With an
// empty string, user and versionCheck are absent rather than null.
std::string bootstrap_body(const std::string& members) {
  return R"({"data":{"service":{"available":true},"config":)" + config_json() +
         R"(,"termsAcceptanceRequired":false)" + members + "}}";
}

Result<BootstrapResult> decode_bootstrap(const std::string& body) {
  return decode_envelope<BootstrapResult>(body, read_bootstrap_result);
}

TEST(ApiEnvelope, AcceptsOnlyOneDataAndOnlyWhitespaceAround) {
  struct Case {
    std::string body;
    bool decodes;
  };
  // The envelope may be an object with one `data` member or an array of exactly one element, so
  // one user in brackets decodes and two do not. Other members may stand before or after `data`,
  // but a second `data` is refused even when it is identical, and so is text after the closing
  // brace.
  const Case cases[] = {
      {R"({"meta":{"a":[1,{"b":2}]},"data":)" + kUser + R"(,"n":3})", true},
      {"[" + kUser + "]", true},
      {" \n{\"data\":" + kUser + "}\r\n\t", true},
      {"{}", false},
      {R"({"data":null})", false},
      {R"({"data":42})", false},
      {"", false},
      {"[]", false},
      {"[" + kUser + "," + kUser + "]", false},
      {R"({"data":)" + kUser + R"(,"data":)" + kUser + "}", false},
      {R"({"data":)" + kUser + "} x", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    auto user = decode_user(c.body);
    EXPECT_EQ(user.ok(), c.decodes) << c.body;
    if (!user.ok()) {
      // Every kind of failure gives this same text, so a caller can't tell broken JSON from a
      // missing member.
      EXPECT_EQ(user.error(), "error decoding response body") << c.body;
    }
  }
}

// A body is JSON as any parser takes it, in the values the records skip as much as in the ones
// they read.
TEST(ApiEnvelope, RefusesTextThatIsNotJsonEvenWhereItIsSkipped) {
  struct Case {
    const char* name;
    std::string body;
    bool decodes;
  };
  // The outer object is left open here, so each case that uses this has to add its own closing
  // brace.
  const std::string data = R"({"data":)" + kUser;
  // The bytes land between the quotes unescaped, so the decoder meets the raw sequence itself.
  const auto with_bio = [](const std::string& bio) {
    return R"({"data":)" + user_with(R"("bio":")" + bio + "\"") + "}";
  };
  // The first case holds U+FFFD both as an escape and as raw bytes, so a reader can't detect bad
  // input by looking for the replacement character. C0 AF is an overlong slash, E2 82 lacks its
  // third byte, and ED A0 80 is the surrogate D800 written as UTF-8. In the last case a valid
  // escape follows the leading surrogate, but 0041 is not a trailing surrogate, so the pair is
  // still broken.
  const Case cases[] = {
      {"non-ASCII read and skipped",
       R"({"data":)" + user_with(R"("bio":"Ação 日本 🎧")") + R"(,"n":"Ñ \ud83c\udfa7 \uFFFD )" +
           "\xEF\xBF\xBD\"}",
       true},
      {"a byte that is not UTF-8 in a read text", with_bio("\xE9"), false},
      {"an overlong form in a read text", with_bio("\xC0\xAF"), false},
      {"a cut sequence in a skipped text", data + ",\"n\":\"\xE2\x82\"}", false},
      {"a UTF-8 surrogate in a skipped text", data + ",\"n\":[\"\xED\xA0\x80\"]}", false},
      {"a byte that is not UTF-8 in a skipped key", data + ",\"n\":{\"\xFF\":1}}", false},
      {"a byte that is not UTF-8 in a key beside data", data + ",\"\xFF\":1}", false},
      {"a lone leading surrogate escape in a skipped text", data + R"(,"n":"\ud800"})", false},
      {"a lone trailing surrogate escape in a skipped text", data + R"(,"n":"\udc00x"})", false},
      {"a leading surrogate escape before another escape, skipped",
       data + R"(,"n":"\ud800\u0041"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_user(c.body).ok(), c.decodes) << c.name;
}

TEST(ApiErrorBody, YieldsTheTextOnlyFromAWellFormedRecord) {
  EXPECT_EQ(read_api_error_body(R"({"error":"Link inválido","x":[1]})"), "Link inválido");
  // An empty message is still a message: callers get an empty string here and nullopt only when
  // there is no readable text.
  EXPECT_EQ(read_api_error_body(R"({"error":""})"), "");
  EXPECT_EQ(read_api_error_body(R"({"error":null})"), std::nullopt);
  EXPECT_EQ(read_api_error_body(R"({"other":1})"), std::nullopt);
  EXPECT_EQ(read_api_error_body("<html>oops</html>"), std::nullopt);
  EXPECT_EQ(read_api_error_body(R"({"error":7})"), std::nullopt);
}

TEST(AccountUser, ReadingRules) {
  struct Case {
    const char* name;
    std::string data;
    bool decodes;
  };
  // A record may also come as an array, its values in the same order as the front-end keys: lists
  // stand at positions seven, thirteen and fourteen, and the five links come last.
  const std::string nineteen =
      R"(["u1","s1",null,"DJ",null,null,["user"],"pt-BR",null,null,null,null,[],[],null,null,null,null,null])";
  // Taking six characters off the end removes ",null]", so adding "]" leaves eighteen values. That
  // is refused although the missing one may be null: an object may omit optional members, an array
  // may omit none. The lists may be absent but not null. A repeated key is refused even if its
  // first value was null, so the reader must track keys seen, not values set. A snake_case key
  // counts as unknown, which leaves displayName missing.
  const Case cases[] = {
      {"minimal object", kUser, true},
      {"unknown keys skipped, even nested", user_with(R"("extra":{"a":[1,2]},"more":[{}])"), true},
      {"optional null", user_with(R"("email":null,"bio":null)"), true},
      {"roles empty", R"({"id":"u1","spotifyId":"s1","displayName":"DJ","roles":[],"locale":"x"})",
       true},
      {"array of nineteen", nineteen, true},
      {"array of eighteen", nineteen.substr(0, nineteen.size() - 6) + "]", false},
      {"array of twelve", R"(["u1","s1",null,"DJ",null,null,["user"],"pt-BR",null,null,null,null])",
       false},
      {"musicStyles null", user_with(R"("musicStyles":null)"), false},
      {"roles missing", R"({"id":"u1","spotifyId":"s1","displayName":"DJ","locale":"x"})", false},
      {"roles null", R"({"id":"u1","spotifyId":"s1","displayName":"DJ","roles":null,"locale":"x"})",
       false},
      {"id as number", R"({"id":42,"spotifyId":"s1","displayName":"DJ","roles":[],"locale":"x"})",
       false},
      {"snake_case key",
       R"({"id":"u1","spotifyId":"s1","display_name":"DJ","roles":[],"locale":"x"})", false},
      {"bio twice, first null", user_with(R"("bio":null,"bio":"b")"), false},
      {"empty object", "{}", false},
      {"null", "null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_user(R"({"data":)" + c.data + "}").ok(), c.decodes) << c.name;
  }
}

TEST(AccountUser, FrontEndFormHasAllNineteenKeysInOrder) {
  // The members come in a mixed order with an unknown one among them, so the output order can't
  // simply follow the input.
  auto user = decode_user(R"({"data":{"locale":"pt-BR","roles":[],"displayName":"Dê \"J\"\n",)"
                          R"("spotifyId":"s1","id":"u1","email":"","musicStyles":["a","a"],)"
                          R"("linkWebsite":"https://x","ignored":true}})");
  ASSERT_TRUE(user.ok());
  // An empty email stays an empty string while absent texts become null. Absent lists become [],
  // and the repeated music style is kept twice.
  EXPECT_EQ(account_user_to_json(*user).text(),
            R"({"id":"u1","spotify_id":"s1","email":"","display_name":"Dê \"J\"\n",)"
            R"("avatar_url":null,"country":null,"roles":[],"locale":"pt-BR","last_login_at":null,)"
            R"("artist_name":null,"city":null,"bio":null,"music_styles":["a","a"],)"
            R"("event_types":[],"link_instagram":null,"link_soundcloud":null,)"
            R"("link_mixcloud":null,"link_youtube":null,"link_website":"https://x"})");
}

TEST(BootstrapResult, ReadingRules) {
  struct Case {
    const char* name;
    std::string body;
    bool decodes;
  };
  // Eleven values fill the config exactly; the ten-value form lacks just the last nullable URL and
  // must still fail.
  const std::string eleven_config = R"([true,true,false,true,false,"t1","p1",[],null,null,null])";
  const std::string ten_config = R"([true,true,false,true,false,"t1","p1",[],null,null])";
  // Optional members may be absent or null, but a present user must be a full one, so {} fails. A
  // service array of one lacks the message that the object form may leave out. The `replace` calls
  // find the position in one temporary string and use it in another, which works because
  // config_json() returns the same text each time. The five-value array shows the order of the
  // whole result: service, user, config, version check, terms flag.
  const Case cases[] = {
      {"minimal", bootstrap_body(""), true},
      {"user null and versionCheck null", bootstrap_body(R"(,"user":null,"versionCheck":null)"),
       true},
      {"user present", bootstrap_body(R"(,"user":)" + kUser), true},
      {"fileSize at both ends",
       bootstrap_body(R"(,"versionCheck":{"updateAvailable":true,"mandatory":false,)"
                      R"("currentVersion":"0.1.1","latestVersion":"0.2.0","fileSize":0})"),
       true},
      {"user as empty object", bootstrap_body(R"(,"user":{})"), false},
      {"user twice, first null", bootstrap_body(R"(,"user":null,"user":null)"), false},
      {"service null",
       R"({"data":{"service":null,"config":)" + config_json() +
           R"(,"termsAcceptanceRequired":false}})",
       false},
      {"config as array of eleven",
       R"({"data":{"service":{"available":true},"config":)" + eleven_config +
           R"(,"termsAcceptanceRequired":false}})",
       true},
      {"config as array of ten",
       R"({"data":{"service":{"available":true},"config":)" + ten_config +
           R"(,"termsAcceptanceRequired":false}})",
       false},
      {"service as array of one",
       R"({"data":{"service":[true],"config":)" + config_json() +
           R"(,"termsAcceptanceRequired":false}})",
       false},
      {"Available capitalised",
       R"({"data":{"service":{"Available":true},"config":)" + config_json() +
           R"(,"termsAcceptanceRequired":false}})",
       false},
      {"experimentalFeatures null",
       R"({"data":{"service":{"available":true},"config":)" +
           config_json().replace(config_json().find("[]"), 2, "null") +
           R"(,"termsAcceptanceRequired":false}})",
       false},
      {"experimentalFeatures holding a number",
       R"({"data":{"service":{"available":true},"config":)" +
           config_json().replace(config_json().find("[]"), 2, "[1]") +
           R"(,"termsAcceptanceRequired":false}})",
       false},
      {"data null", R"({"data":null})", false},
      {"whole result as array of five",
       R"({"data":[{"available":false},null,)" + config_json() + ",null,true]}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_bootstrap(c.body).ok(), c.decodes) << c.name;
}

TEST(BootstrapResult, FileSizeKeepsItsRangeExactly) {
  // The size is inserted as raw JSON text, so a case controls the spelling of the number and not
  // just its value.
  const auto with_size = [](const std::string& size) {
    return bootstrap_body(R"(,"versionCheck":{"updateAvailable":true,"mandatory":false,)"
                          R"("currentVersion":"a","latestVersion":"b","fileSize":)" +
                          size + "}");
  };
  // This is 2^64 - 1, the largest unsigned 64-bit value. A path through a double would round it to
  // 2^64 and change the printed digits.
  auto largest = decode_bootstrap(with_size("18446744073709551615"));
  ASSERT_TRUE(largest.ok());
  EXPECT_EQ(
      testing::parsed(bootstrap_result_to_json(*largest))["version_check"]["file_size"].dump(),
      "18446744073709551615");
  // 1.0 and 1e3 are whole numbers in value but are written as floating point, so they are refused.
  // The last entry is one above the largest value and must fail rather than wrap to 0.
  for (const char* bad : {"-1", "1.0", "1e3", "\"12\"", "18446744073709551616"}) {
    EXPECT_FALSE(decode_bootstrap(with_size(bad)).ok()) << bad;
  }
}

TEST(BootstrapResult, FrontEndFormHasEveryFieldAndDropsTheRest) {
  // Unknown members sit at three levels, beside `data`, in the config and in the service, and none
  // of them may reach the output.
  auto result =
      decode_bootstrap(R"({"x":1,"data":{"termsAcceptanceRequired":true,"config":)" +
                       config_json(R"(,"supportUrl":"s","extra":[1])") +
                       R"(,"service":{"available":false,"maintenanceMessage":"","what":{}}}})");
  ASSERT_TRUE(result.ok());
  // The empty maintenance message survives as "", while the missing user and version check are
  // written as null rather than left out.
  EXPECT_EQ(bootstrap_result_to_json(*result).text(),
            R"({"service":{"available":false,"maintenance_message":""},"user":null,)"
            R"("config":{"login_enabled":true,"downloads_enabled":true,"soulseek_enabled":false,)"
            R"("youtube_enabled":true,"telemetry_enabled":false,"terms_version":"t1",)"
            R"("privacy_version":"p1","experimental_features":[],"support_url":"s",)"
            R"("terms_url":null,"privacy_url":null},"version_check":null,)"
            R"("terms_acceptance_required":true})");
}

TEST(SignInRecords, ReadingRules) {
  const auto auth = [](const std::string& data) {
    return decode_envelope<SpotifyAuthUrlResponse>(R"({"data":)" + data + "}",
                                                   read_spotify_auth_url_response);
  };
  // The state has to be present but may be empty; its content is not checked while reading.
  EXPECT_TRUE(auth(R"({"url":"https://x","state":"","extra":1})").ok());
  EXPECT_TRUE(auth(R"(["https://x","s"])").ok());
  EXPECT_FALSE(auth("[]").ok());
  EXPECT_FALSE(auth("{}").ok());
  // Both values are equal, so it is the repetition itself that is refused.
  EXPECT_FALSE(auth(R"({"url":"u","state":"s","state":"s"})").ok());

  const auto login = [](const std::string& data) {
    return decode_envelope<LoginResultResponse>(R"({"data":)" + data + "}",
                                                read_login_result_response);
  };
  auto tokens = login(R"({"user":)" + kUser + R"(,"accessToken":"a","refreshToken":"r"})");
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ(tokens->access_token, "a");
  EXPECT_EQ(tokens->refresh_token, "r");
  // Unlike the user's optional texts, a token may not be null.
  EXPECT_FALSE(login(R"({"user":)" + kUser + R"(,"accessToken":null,"refreshToken":"r"})").ok());
  EXPECT_FALSE(login(R"({"accessToken":"a","refreshToken":"r"})").ok());
  // The nested user follows its own rules, and its failure fails the whole login even though both
  // tokens are readable.
  EXPECT_FALSE(login(R"({"user":{"id":"u1","spotifyId":"s1","displayName":"DJ","roles":[]},)"
                     R"("accessToken":"a","refreshToken":"r"})")
                   .ok())
      << "a user without locale";
  // The outer array has its three values, but the inner one stops after the locale, at eight of
  // nineteen.
  EXPECT_FALSE(
      login(R"([[)" + std::string(R"("u1","s1",null,"DJ",null,null,[],"x"])") + R"(,"a","r"])")
          .ok())
      << "a nested user array that is too short";
}

}  // namespace
}  // namespace tavix::account
