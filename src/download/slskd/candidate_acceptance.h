#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "download/slskd/candidate_ranking.h"
#include "download/slskd/soulseek_candidate.h"
#include "download/slskd/track_to_find.h"

namespace tavix::slskd {

// Whether a recording's length may be the track's: it differs by at most the greater of 15 s
// and 15 % of the track's. A length that is not known (none or 0, a track of 0 ms) is no reason
// to refuse.
bool is_within_track_length(std::optional<double> length_seconds, std::uint64_t track_ms);

// Whether a recording of either source, of match score `score`, may be saved as the track:
// - the score reaches MIN_MATCH_SCORE, and the length is within is_within_track_length;
// - when the track names artists, its texts name one of them (names_artist);
// - none of its texts holds a word of another recording ("karaoke", "instrumental", "cover",
//   "nightcore", "sped up", "slowed", "tribute", "acapella", "a cappella", "full album") that
//   neither the title nor the track's artists or album hold;
// - the title and the recording agree on each word of a version (live, ao vivo or en vivo;
//   remix; bootleg; mashup; club, VIP or dub mix; extended; acoustic), as whole words: one that
//   the title holds is somewhere in the recording's texts, or the context names the track's
//   album; one that it lacks is neither in the name nor in the context, unless the track's
//   album holds it too (a live album's folder). A word of the track's artists' names is no
//   version;
// - each guest that the name credits after "feat." or "ft." is one of the track's artists or
//   named in its title.
bool is_acceptable_recording(const TrackToFind& track, const RecordingTexts& recording,
                             double score);

// is_acceptable_recording of a ranked Soulseek candidate.
bool is_acceptable_candidate(const TrackToFind& track, const ScoredCandidate& candidate);

// The best ranked candidate that is acceptable, or none.
std::optional<ScoredCandidate> choose_candidate(const TrackToFind& track,
                                                std::vector<SoulseekCandidate> candidates);

}  // namespace tavix::slskd
