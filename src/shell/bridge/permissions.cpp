#include "shell/bridge/permissions.h"

#include <array>
#include <cctype>

namespace tavix::shell {

namespace {

constexpr std::array<std::string_view, 3> kAllowedPluginCommands = {
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:opener|open_url",
};

// The scope's patterns are "scheme:*", so a URL passes on its scheme alone, which is compared
// without regard to case as URL schemes are.
constexpr std::array<std::string_view, 4> kOpenerSchemes = {"http://", "https://",
                                                            "mailto:", "tel:"};

}  // namespace

std::optional<std::string> plugin_access_refusal(std::string_view key) {
  for (std::string_view allowed : kAllowedPluginCommands) {
    if (key == allowed) return std::nullopt;
  }
  return "Command " + std::string(key) + " not allowed by ACL";
}

bool opener_allows(std::string_view url) {
  for (std::string_view scheme : kOpenerSchemes) {
    if (url.size() < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(url[i])) == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

std::string opener_refusal(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

}  // namespace tavix::shell
