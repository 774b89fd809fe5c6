/*
 * Supplies the web service's base URL, checked at compile time, and pairs it with a runtime,
 * letting a test's URL replace it.
 */
#include "account/web_service.h"

#include "account/test_endpoints.h"
#include "net/url_rules.h"

namespace tavix::account {

namespace {

constexpr std::string_view kApiBaseUrl = TAVIX_API_BASE_URL;
static_assert(
    net::is_acceptable_api_base_url(kApiBaseUrl),
    "TAVIX_API_BASE_URL must be an https origin (http only on loopback) followed by /api");

}  // namespace

std::string_view built_in_api_base_url() { return kApiBaseUrl; }

// The result keeps a reference to `runtime`, which must outlive it.
WebService built_in_web_service(Runtime& runtime) {
  return WebService{runtime, test_api_base_url().value_or(std::string(kApiBaseUrl))};
}

}  // namespace tavix::account
