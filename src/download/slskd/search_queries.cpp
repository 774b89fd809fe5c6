#include "download/slskd/search_queries.h"

#include <nlohmann/json.hpp>

#include "download/slskd/soulseek_candidate.h"

namespace tavix::slskd {

std::vector<std::string> build_search_queries(const TrackToFind& track) {
  const std::string artist = track.artists.empty() ? std::string() : track.artists.front();
  std::vector<std::string> queries;
  if (!track.album.empty()) queries.push_back(artist + " " + track.title + " " + track.album);
  queries.push_back(artist + " " + track.title);
  queries.push_back(track.title);
  return queries;
}

std::string search_request_body(std::string_view search_id, std::string_view query) {
  const nlohmann::ordered_json body = {{"fileLimit", kSearchFileLimit},
                                       {"id", search_id},
                                       {"responseLimit", kSearchResponseLimit},
                                       {"searchText", query}};
  // Texts from a track may hold bytes that are not UTF-8; they go out as U+FFFD.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tavix::slskd
