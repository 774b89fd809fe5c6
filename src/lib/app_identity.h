#pragma once

#include <string_view>

namespace tavix {

// The identity compiled into the program.
inline constexpr std::string_view kProductName = "Tavix";
inline constexpr std::string_view kVersion = "0.1.1";
// Names the app data folder and the credential store's service.
inline constexpr std::string_view kAppIdentifier = "com.quorrel.tavix";

}  // namespace tavix
