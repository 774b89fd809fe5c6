#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::account {

// The query of the browser's request to the sign-in listener, decoded as form data (the last
// value of a repeated name counts); none when the request has no line, no target or no query.
// Only the first line is looked at; the target's path never matters.
std::optional<std::map<std::string, std::string>> redirect_parameters(std::string_view request);

}  // namespace tavix::account
