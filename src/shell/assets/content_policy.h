#pragma once

#include <string_view>

namespace tavix::shell {

// The content-security policy of every response that carries the program's own content:
// scripts, styles and connections from the page's own origin only, no inline script, no
// plugins, images also over https (profile pictures), media also from blob URLs.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "img-src 'self' data: https:; media-src 'self' blob:; font-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace tavix::shell
