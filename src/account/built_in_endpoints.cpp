#include "account/test_endpoints.h"

namespace tavix::account {

// A program the DJ runs: no environment variable moves its web service or its sign-in port.

std::optional<std::string> test_api_base_url() { return std::nullopt; }

std::optional<std::uint16_t> test_sign_in_port() { return std::nullopt; }

}  // namespace tavix::account
