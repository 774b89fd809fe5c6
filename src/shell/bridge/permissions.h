#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavix::shell {

// The window shell's own commands that the page may call: the event subscription and the URL
// opener. Any other "plugin:" key is refused with "Command {} not allowed by ACL".
std::optional<std::string> plugin_access_refusal(std::string_view key);

// Whether the opener's scope allows a URL: http, https, mailto and tel only.
bool opener_allows(std::string_view url);

// "Not allowed to open url {url}"
std::string opener_refusal(std::string_view url);

}  // namespace tavix::shell
