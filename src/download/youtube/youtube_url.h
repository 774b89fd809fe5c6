#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavix::download {

// The host of an absolute URL as the WHATWG URL parser gives it (lower case, without user
// information or port); none when the text does not parse as an absolute URL with a host.
std::optional<std::string> url_host(std::string_view text);

// Whether the text is a link to YouTube: its host is exactly youtu.be, youtube.com,
// m.youtube.com, www.youtube.com or music.youtube.com.
bool is_youtube_url(std::string_view text);

}  // namespace tavix::download
