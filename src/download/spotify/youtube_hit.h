#pragma once

#include <cstdint>
#include <optional>

namespace tavix::download {

// Whether a YouTube search hit of `hit_seconds` may stand for a track of `track_ms`: its length
// differs by at most the greater of 15 seconds and 15 % of the track's. A length that is not
// known (no hit length, a track of 0 ms) is no reason to refuse.
bool is_within_track_duration(std::optional<double> hit_seconds, std::uint64_t track_ms);

}  // namespace tavix::download
