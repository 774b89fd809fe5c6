#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavix::download {

// The host of an absolute URL as the WHATWG URL parser gives it (lower case, without user
// information or port); none when the text does not parse as an absolute URL with a host.
std::optional<std::string> url_host(std::string_view text);

// Whether the text is a link to YouTube: an http or https link whose host is exactly youtu.be,
// youtube.com, m.youtube.com, www.youtube.com or music.youtube.com, for us and for yt-dlp alike
// (no user information, no backslash, no "%" escape and nothing but ASCII in the authority).
bool is_youtube_url(std::string_view text);

}  // namespace tavix::download
