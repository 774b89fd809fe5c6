#pragma once

#include <optional>
#include <vector>

#include "download/slskd/candidate_ranking.h"
#include "download/slskd/soulseek_candidate.h"
#include "download/slskd/track_to_find.h"

namespace tavix::slskd {

// Whether a scored candidate may be downloaded as the track: its score reaches
// MIN_MATCH_SCORE; when the track names artists, more than half of the words of one of them are
// among the words of the whole remote path (folders included); and its file name holds none of
// the words of another recording ("karaoke", "instrumental", "cover", "nightcore", "sped up",
// "slowed") that the title does not hold.
bool is_acceptable_candidate(const TrackToFind& track, const ScoredCandidate& candidate);

// The best ranked candidate that is acceptable, or none.
std::optional<ScoredCandidate> choose_candidate(const TrackToFind& track,
                                                std::vector<SoulseekCandidate> candidates);

}  // namespace tavix::slskd
