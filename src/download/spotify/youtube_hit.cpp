#include "download/spotify/youtube_hit.h"

#include <algorithm>
#include <cmath>

namespace tavix::download {

bool is_within_track_duration(std::optional<double> hit_seconds, std::uint64_t track_ms) {
  if (!hit_seconds || track_ms == 0) return true;
  const double track_seconds = static_cast<double>(track_ms) / 1000.0;
  const double tolerance = std::max(15.0, 0.15 * track_seconds);
  return std::abs(*hit_seconds - track_seconds) <= tolerance;
}

}  // namespace tavix::download
