#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "download/slskd/track_to_find.h"

namespace tavix::slskd {

// The texts to search for, in order: artist, title and album (when there is an album), artist
// and title, then the title alone. The artist is the first one; title and album go without
// Spotify's notes (title_without_notes); nothing else is trimmed.
std::vector<std::string> build_search_queries(const TrackToFind& track);

// The body that starts a search: {"fileLimit","id","responseLimit","searchText"} in this order.
std::string search_request_body(std::string_view search_id, std::string_view query);

}  // namespace tavix::slskd
