/*
 * Joins a track's names into plain text, once for display and once as a yt-dlp query whose prefix
 * asks for a single hit.
 */
#include "download/spotify/artist_text.h"

namespace tavix::download {

std::string spotify_artist_text(const std::vector<std::string>& artists) {
  if (artists.empty()) return "Artista desconhecido";
  std::string text;
  for (std::size_t index = 0; index < artists.size(); ++index) {
    // The separator goes before each name but the first: {"A", "B"} gives "A, B".
    if (index > 0) text += ", ";
    text += artists[index];
  }
  return text;
}

std::string youtube_search_query(std::string_view artist, std::string_view title) {
  std::string query = "ytsearch1:";
  query += artist;
  query += ' ';
  query += title;
  return query;
}

}  // namespace tavix::download
