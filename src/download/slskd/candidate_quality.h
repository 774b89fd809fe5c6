#pragma once

#include <string>

#include "download/slskd/soulseek_candidate.h"

namespace tavix::slskd {

// Where a file's format and bit rate stand, 0 (lossless FLAC) to 9 (unknown quality), and the
// label the user sees for it.
struct CandidateQuality {
  int rank = 9;
  std::string label;
};

inline constexpr int kWorstQualityRank = 9;

// The quality of a candidate, from its extension (any case), bit rate and bit depth.
CandidateQuality candidate_quality(const SoulseekCandidate& candidate);

}  // namespace tavix::slskd
