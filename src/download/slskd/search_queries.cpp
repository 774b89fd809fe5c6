#include "download/slskd/search_queries.h"

#include "download/slskd/soulseek_candidate.h"
#include "download/slskd/title_notes.h"
#include "lib/json/json_writer.h"

namespace tavix::slskd {

std::vector<std::string> build_search_queries(const TrackToFind& track) {
  const std::string artist = track.artists.empty() ? std::string() : track.artists.front();
  // Peers' files seldom hold Spotify's notes: a query that names them finds fewer.
  const std::string title = title_without_notes(track.title);
  std::vector<std::string> queries;
  if (!track.album.empty()) {
    queries.push_back(artist + " " + title + " " + title_without_notes(track.album));
  }
  queries.push_back(artist + " " + title);
  queries.push_back(title);
  return queries;
}

std::string search_request_body(std::string_view search_id, std::string_view query) {
  json::JsonWriter body;
  body.begin_object();
  body.key("fileLimit").number(std::uint64_t{kSearchFileLimit});
  body.key("id").string(search_id);
  body.key("responseLimit").number(std::uint64_t{kSearchResponseLimit});
  // Texts from a track may hold bytes that are not UTF-8; they go out as U+FFFD.
  body.key("searchText").string(query);
  return body.end_object().take().take();
}

}  // namespace tavix::slskd
