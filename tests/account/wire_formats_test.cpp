// The small formats on the way to and from the service: status texts, URLs, PKCE, the
// listener's query decoding, the installation id and the profile request.
#include <gtest/gtest.h>

#include <regex>

#include "account/installation.h"
#include "account/pkce.h"
#include "account/redirect_request.h"
#include "account/update_profile_request.h"
#include "net/http_status.h"
#include "net/url_rules.h"

namespace tavix::account {
namespace {

TEST(StatusText, CodeAndStandardPhraseOrUnknown) {
  const std::pair<long, const char*> cases[] = {
      {503, "503 Service Unavailable"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {499, "499 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {100, "100 Continue"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(net::status_text(code), text);
  EXPECT_TRUE(net::is_success_status(200) && net::is_success_status(299));
  EXPECT_FALSE(net::is_success_status(199) || net::is_success_status(300));
}

TEST(UrlRules, HttpsEverywhereAndPlainHttpOnlyOnLoopback) {
  const std::pair<const char*, bool> cases[] = {
      {"https://tavix.example/api", true},
      {"HTTPS://tavix.example/api", true},
      {"http://127.0.0.1:8787/api", true},
      {"http://127.8.9.10/api", true},
      {"http://localhost:1/api", true},
      {"http://[::1]:8080/api", true},
      {"http://tavix.example/api", false},
      {"http://127.0.0.1.evil.example/api", false},
      {"http://127.0.0.1@evil.example/api", false},
      {"http://128.0.0.1/api", false},
      {"http://127.0.0.01/api", false},
      {"ftp://127.0.0.1/api", false},
      {"https:///api", false},
  };
  for (const auto& [url, acceptable] : cases) {
    EXPECT_EQ(net::is_secure_or_loopback_url(url), acceptable) << url;
  }
  EXPECT_TRUE(net::is_acceptable_api_base_url("https://tavix.example/api"));
  EXPECT_FALSE(net::is_acceptable_api_base_url("https://tavix.example/api/"));
  EXPECT_FALSE(net::is_acceptable_api_base_url("https://tavix.example/v2/api"));
  EXPECT_FALSE(net::is_acceptable_api_base_url("https://tavix.example"));
  EXPECT_TRUE(net::is_secure_or_loopback_url("https://accounts.example/authorize?x=1"));
}

TEST(UrlRules, QueryPairsAreFormEncodedInOrder) {
  EXPECT_EQ(net::form_urlencode("a b&c=d/é*-._~"), "a+b%26c%3Dd%2F%C3%A9*-._%7E");
  EXPECT_EQ(net::with_query("https://x/api/p", {{"version", "0.1.1"}, {"url", " ?#"}}),
            "https://x/api/p?version=0.1.1&url=+%3F%23");
}

TEST(Pkce, VerifierAndChallengeFollowRfc7636) {
  // The example of RFC 7636, appendix B.
  EXPECT_EQ(pkce_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const std::regex base64url("[A-Za-z0-9_-]{43}");
  auto first = generate_code_verifier();
  auto second = generate_code_verifier();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_TRUE(std::regex_match(*first, base64url)) << *first;
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(std::regex_match(pkce_code_challenge(*first), base64url));
}

TEST(Pkce, Base64UrlWithoutPadding) {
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
