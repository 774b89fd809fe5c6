#pragma once

#include <string>
#include <string_view>

namespace tavix {
class Runtime;
}

namespace tavix::account {

// The base URL built into the program: an https origin (http only on loopback) and "/api".
std::string_view built_in_api_base_url();

// The web service as one call reaches it: its base URL and the runtime whose blocking pool
// runs the requests and credential-store calls on the way. Commands use the built-in URL (or,
// in a test program, the one a test gives: see test_endpoints.h).
struct WebService {
  Runtime& runtime;
  std::string base_url;

  std::string url(std::string_view path) const { return base_url + std::string(path); }
};

WebService built_in_web_service(Runtime& runtime);

}  // namespace tavix::account
