#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/slskd/soulseek_candidate.h"
#include "download/slskd/track_to_find.h"

namespace tavix::slskd {

// A candidate with how well it matches the track and how good its format is.
struct ScoredCandidate {
  SoulseekCandidate candidate;
  std::string quality_label;
  std::vector<std::string> penalties;  // the penalty words that applied, in table order
  double score = 0;                    // 0 to 1
  double quality = 0;                  // 1 - rank / 9
};

// The best candidate's score must reach this for it to be downloaded.
inline constexpr double MIN_MATCH_SCORE = 0.55;

// Whether a score is good enough to download its file (0.55 itself is).
constexpr bool reaches_min_match_score(double score) { return score >= MIN_MATCH_SCORE; }

// The part of a remote file name after its last "/" or "\".
std::string remote_base_name(const std::string& remote_file_name);

// What the match reads of a recording offered by either source.
struct RecordingTexts {
  std::string name;     // a file's base name, a video's title
  std::string context;  // the folders of a file's remote path, a video's artist or uploader
  std::optional<double> length_seconds;
};

// A Soulseek candidate's texts: its base name and the folders before it.
RecordingTexts soulseek_recording(const SoulseekCandidate& candidate);

// The words in which a recording's texts name artists: artist_match_tokens of all of them.
std::set<std::string> recording_artist_words(const RecordingTexts& recording);

// The match score: 0.6 × the share of the title's words (Spotify's notes set aside) in the
// name, plus 0.4 × the best share of an artist named in the name and the context, times 0.6
// for a length more than 3 s and 3 % away, times 0.85 for each penalty word of the name that
// the title lacks (appended to `penalties`). `normalized_title` is the title's normalized form.
double match_score(const TrackToFind& track, const std::string& normalized_title,
                   const RecordingTexts& recording, std::vector<std::string>& penalties);

// The candidate scored against the track; `normalized_title` is the track title's normalized
// form, computed once per list.
ScoredCandidate score_candidate(const TrackToFind& track, const std::string& normalized_title,
                                SoulseekCandidate candidate);

// Whether `a` comes before `b`: higher score, then higher quality, then a free upload slot,
// then the shorter queue.
bool compare_scored_candidates(const ScoredCandidate& a, const ScoredCandidate& b);

// Every candidate scored, best first; equal ones keep the reply order.
std::vector<ScoredCandidate> score_search_candidates(const TrackToFind& track,
                                                     std::vector<SoulseekCandidate> candidates);

}  // namespace tavix::slskd
