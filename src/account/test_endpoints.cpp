/*
 * Reads an API base URL and a sign-in port from environment variables. An unset variable and an
 * unusable value both give none, so a caller cannot tell them apart.
 */
#include "account/test_endpoints.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "net/url_rules.h"

namespace tavix::account {

namespace {

std::optional<std::string_view> test_variable(const char* name) {
  if (const char* value = std::getenv(name)) return std::string_view(value);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> test_api_base_url() {
  const auto url = test_variable("TAVIX_TEST_API_BASE_URL");
  if (!url || !net::is_acceptable_api_base_url(*url)) return std::nullopt;
  return std::string(*url);
}

std::optional<std::uint16_t> test_sign_in_port() {
  const auto text = test_variable("TAVIX_TEST_SIGN_IN_PORT");
  if (!text) return std::nullopt;
  unsigned value = 0;
  const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be a number from 1 to 65535: "80x" leaves a rest, and "-1" does not parse
  // as unsigned.
  if (failure != std::errc() || end != text->data() + text->size() || value == 0 || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace tavix::account
