#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavix::net {

// The standard reason phrase of an HTTP status code, or none for a code without one.
std::optional<std::string_view> reason_phrase(long code);

// How a status appears in error texts: "503 Service Unavailable", "499 <unknown status code>".
std::string status_text(long code);

// Whether a status counts as success (200 to 299).
constexpr bool is_success_status(long code) { return code >= 200 && code <= 299; }

}  // namespace tavix::net
