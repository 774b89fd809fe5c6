#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavix::account {

// Where a test points the program in place of its built-in web service and sign-in port, so
// that runs side by side each reach their own stand-ins on free ports. Every program links one
// definition of these (see CMakeLists.txt): the programs a DJ runs have none, and only test
// programs read them, from TAVIX_TEST_API_BASE_URL (a base URL the build would accept, see
// url_rules.h) and TAVIX_TEST_SIGN_IN_PORT (1 to 65535); when the value does not fit there is
// none and the built-in one stays.
std::optional<std::string> test_api_base_url();
std::optional<std::uint16_t> test_sign_in_port();

}  // namespace tavix::account
