// Which URLs may be used (https, plain http only on loopback) and how a query is written.
#include "net/url_rules.h"

#include <gtest/gtest.h>

#include <utility>

namespace tavix::net {
namespace {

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
    EXPECT_EQ(is_secure_or_loopback_url(url), acceptable) << url;
  }
  // A base URL has a stricter rule: its path must be exactly "/api", without a trailing slash.
  EXPECT_TRUE(is_acceptable_api_base_url("https://tavix.example/api"));
  EXPECT_FALSE(is_acceptable_api_base_url("https://tavix.example/api/"));
  EXPECT_FALSE(is_acceptable_api_base_url("https://tavix.example/v2/api"));
  EXPECT_FALSE(is_acceptable_api_base_url("https://tavix.example"));
  EXPECT_TRUE(is_secure_or_loopback_url("https://accounts.example/authorize?x=1"));
}

TEST(UrlRules, QueryPairsAreFormEncodedInOrder) {
  // Form encoding writes a space as +, and é as its two UTF-8 bytes, %C3%A9. It escapes ~ but
  // leaves * alone.
  EXPECT_EQ(form_urlencode("a b&c=d/é*-._~"), "a+b%26c%3Dd%2F%C3%A9*-._%7E");
  EXPECT_EQ(with_query("https://x/api/p", {{"version", "0.1.1"}, {"url", " ?#"}}),
            "https://x/api/p?version=0.1.1&url=+%3F%23");
}

}  // namespace
}  // namespace tavix::net
