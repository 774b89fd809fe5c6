// The small formats on the way to and from the service: PKCE, the listener's query decoding,
// the installation id and the profile request.
#include <gtest/gtest.h>

#include <regex>

#include "account/installation.h"
#include "account/pkce.h"
#include "account/redirect_request.h"
#include "account/update_profile_request.h"

namespace tavix::account {
namespace {

TEST(Pkce, VerifierAndChallengeFollowRfc7636) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // 43 characters are what 32 bytes take without padding: 256 bits in groups of 6 give 42 full
  // characters and one for the last 4 bits. A SHA-256 challenge always has that length.
  const std::regex base64url("[A-Za-z0-9_-]{43}");
  auto first = generate_code_verifier();
  auto second = generate_code_verifier();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_TRUE(std::regex_match(*first, base64url)) << *first;
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(std::regex_match(pkce_code_challenge(*first), base64url));
}

TEST(Pkce, Base64UrlWithoutPadding) {
  // The last case reaches the two characters in which base64url differs from base64: FB FF is
  // 111110 111111 1111, that is 62, 63 and, filled up with two zero bits, 60, written "-", "_" and
  // "8".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64url_unpadded(
                  std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())),
              text);
  }
}

TEST(RedirectRequest, TakesTheQueryOfTheRequestLine) {
  using Parameters = std::map<std::string, std::string>;
  struct Case {
    std::string request;
    std::optional<Parameters> parameters;
  };
  // A repeated name keeps its last value, an empty piece between two "&" is dropped, and a name
  // without "=" has an empty value. %C3%A9 becomes the two UTF-8 bytes of "é", while %ZZ is no hex
  // pair and stays as written. A second "?" ends the query, so `state=hidden` is lost. Without a
  // query, or with an empty first line, the result is nullopt rather than an empty map.
  const Case cases[] = {
      {"GET /callback?code=c1&state=s1 HTTP/1.1\r\nHost: x\r\n\r\n",
       Parameters{{"code", "c1"}, {"state", "s1"}}},
      {"GET /any/path?state=a%20b+c&state=last&&flag HTTP/1.1\r\n",
       Parameters{{"state", "last"}, {"flag", ""}}},
      {"GET /?state=%C3%A9%ZZ HTTP/1.1", Parameters{{"state", "é%ZZ"}}},
      {"GET /?code=c?state=hidden HTTP/1.1\r\n", Parameters{{"code", "c"}}},
      {"GET\t\t/?x=1   HTTP/1.1", Parameters{{"x", "1"}}},
      {"GET /favicon.ico HTTP/1.1\r\n", std::nullopt},
      {"GET\r\n", std::nullopt},
      {"", std::nullopt},
      {"\r\nGET /?code=c HTTP/1.1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(redirect_parameters(c.request), c.parameters) << c.request;
}

TEST(Installation, IdentifiersAreVersion4Uuids) {
  // The fixed 4 is the version; the digit from 8 to b carries the variant, whose top two bits are
  // 10.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  auto id = new_uuid_v4();
  ASSERT_TRUE(id.ok());
  EXPECT_TRUE(std::regex_match(*id, uuid)) << *id;
  EXPECT_NE(*id, *new_uuid_v4());
}

TEST(UpdateProfileRequest, ReadsThePageFormAndWritesOnlyFieldsWithValues) {
  struct Case {
    nlohmann::json request;
    std::string body;
  };
  // Null and absent fields are left out, but an empty string or list is a value and is written.
  // Input names are snake_case, so `artistName` is ignored like any unknown key. An array is read
  // by position: 1 is the city, 3 the music styles, 9 the website, and the body keeps that order.
  const Case cases[] = {
      {nlohmann::json::object(), "{}"},
      {{{"city", nullptr}}, "{}"},
      {{{"music_styles", {"house"}}, {"artist_name", ""}, {"other", {{"a", 1}}}},
       R"({"artistName":"","musicStyles":["house"]})"},
      {{{"artistName", "x"}, {"musicStyles", {"y"}}}, "{}"},
      {{{"event_types", nlohmann::json::array()}, {"link_website", "https://é"}},
       R"({"eventTypes":[],"linkWebsite":"https://é"})"},
      {nlohmann::json::parse(R"([null,"c",null,["a"],null,null,null,null,null,"w"])"),
       R"({"city":"c","musicStyles":["a"],"linkWebsite":"w"})"},
  };
  for (const auto& c : cases) {
    auto request = update_profile_request_from_value(c.request);
    ASSERT_TRUE(request.ok()) << c.request.dump() << ": " << request.error();
    EXPECT_EQ(update_profile_request_body(*request), c.body) << c.request.dump();
  }
}

TEST(UpdateProfileRequest, ReaderMessages) {
  // nlohmann::json keeps object keys sorted, so `bio` comes before `city` whatever the input
  // order, and its 2 is the value reported. Arrays that are too short and too long have different
  // messages.
  const std::pair<const char*, const char*> cases[] = {
      {"null", "invalid type: null, expected struct UpdateProfileRequest"},
      {R"({"music_styles":"house"})", "invalid type: string \"house\", expected a sequence"},
      {R"({"music_styles":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"city":1,"bio":2})", "invalid type: integer `2`, expected a string"},
      {"[null,null,null]",
       "invalid length 3, expected struct UpdateProfileRequest with 10 elements"},
      {"[null,null,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 12, expected fewer elements in array"},
  };
  for (const auto& [value, message] : cases) {
    auto request = update_profile_request_from_value(nlohmann::json::parse(value));
    ASSERT_FALSE(request.ok()) << value;
    EXPECT_EQ(request.error(), message) << value;
  }
}

}  // namespace
}  // namespace tavix::account
