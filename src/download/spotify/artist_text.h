#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavix::download {

// The artist text of a track: its names joined with ", ", each unchanged; "Artista
// desconhecido" when the list is empty.
std::string spotify_artist_text(const std::vector<std::string>& artists);

// The yt-dlp search for a track: "ytsearch1:{artist} {title}".
std::string youtube_search_query(std::string_view artist, std::string_view title);

}  // namespace tavix::download
