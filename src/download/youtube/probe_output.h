#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/result.h"

namespace tavix::download {

// The one JSON value that yt-dlp's "--dump-json" printed for a single video. A link that yields
// several entries (a playlist or a channel) prints one line per entry: refused with a text
// that only one video at a time is supported. Empty or unreadable output: "Resposta inesperada
// do yt-dlp: " with a reason in words, never the parser's own message.
Result<nlohmann::json> parse_probe_output(std::string_view output);

}  // namespace tavix::download
