#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavix::slskd {

// What the search and the ranking read of the track to download.
struct TrackToFind {
  std::string title;
  std::vector<std::string> artists;  // the queries use the first, the ranking all of them
  std::string album;                 // when not empty, the first query names it
  std::uint64_t duration_ms = 0;     // 0 when unknown: no duration test
};

}  // namespace tavix::slskd
