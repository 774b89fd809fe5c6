#pragma once

#include <string_view>

namespace tavix::net {

// The client's descriptions that follow the callers' prefixes.
inline constexpr std::string_view kBuilderError = "builder error";
inline constexpr std::string_view kDecodeError = "error decoding response body";

}  // namespace tavix::net
