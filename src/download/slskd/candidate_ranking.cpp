/*
 * Scores recordings against a track and sorts Soulseek candidates best first. soulseek_recording
 * turns a remote path into a name and a context, match_score weighs title and artist words and
 * applies the penalties, and score_candidate adds the format's quality. score_search_candidates
 * runs this over the whole list and sorts it, with quality, free slot and queue only breaking ties
 * in the score.
 */
#include "download/slskd/candidate_ranking.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string_view>

#include "download/slskd/artist_forms.h"
#include "download/slskd/candidate_quality.h"
#include "download/slskd/match_text.h"
#include "download/slskd/title_notes.h"

namespace tavix::slskd {

namespace {

// The two weights add up to 1, so a full match scores 1 before penalties.
constexpr double kTitleWeight = 0.6;
constexpr double kArtistWeight = 0.4;
constexpr double kMinDurationTolerance = 3.0;
constexpr double kDurationToleranceShare = 0.03;
constexpr double kDurationPenalty = 0.6;
constexpr double kWordPenalty = 0.85;

// A name with "radio edit" also holds "edit", so it takes both penalties when the title has
// neither: 0.85 × 0.85 = 0.7225.
constexpr std::array<std::string_view, 13> kPenaltyWords = {
    "live",         "ao vivo", "remix",  "edit",      "bootleg",    "cover",   "karaoke",
    "instrumental", "sped up", "slowed", "nightcore", "radio edit", "extended"};

// The share of the words of `text` that are among `file_words`, 0 when it has none.
double word_share(std::string_view text, const std::set<std::string>& file_words) {
  // A set, so a word repeated in the text counts once. The empty token is removed so that it does
  // not weigh in the share.
  std::set<std::string> words = match_tokens(text);
  words.erase("");
  if (words.empty()) return 0;
  const auto found = std::count_if(words.begin(), words.end(), [&](const std::string& word) {
    return file_words.contains(word);
  });
  return static_cast<double>(found) / static_cast<double>(words.size());
}

double best_artist_share(const std::vector<std::string>& artists,
                         const std::set<std::string>& words) {
  double best = 0;
  for (const std::string& artist : artists) best = std::max(best, artist_share(artist, words));
  return best;
}

// A 200 s track is allowed 6 s and a 60 s track 3 s. A reported length of 0 is compared like any
// other, unlike in is_within_track_length, so it penalizes any track longer than 3 s.
bool misses_duration(const TrackToFind& track, std::optional<double> length_seconds) {
  if (track.duration_ms == 0 || !length_seconds) return false;
  const double seconds = static_cast<double>(track.duration_ms) / 1000.0;
  const double tolerance = std::max(kMinDurationTolerance, kDurationToleranceShare * seconds);
  return std::abs(*length_seconds - seconds) > tolerance;
}

// The IEEE total order of doubles, as a signed integer key.
std::int64_t total_order_key(double value) {
  // Negative doubles have the sign bit set and grow in magnitude with their bits, so flipping the
  // other 63 bits reverses their order. The integer keys order every value, NaN included, which
  // plain < on doubles does not, and the sort needs a consistent order.
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

}  // namespace

std::string remote_base_name(const std::string& remote_file_name) {
  // Both separators are accepted, since a peer's path may use either whatever system this runs on.
  const std::size_t separator = remote_file_name.find_last_of("/\\");
  return separator == std::string::npos ? remote_file_name : remote_file_name.substr(separator + 1);
}

RecordingTexts soulseek_recording(const SoulseekCandidate& candidate) {
  const std::size_t separator = candidate.filename.find_last_of("/\\");
  RecordingTexts recording;
  recording.name = remote_base_name(candidate.filename);
  // A file name without folders leaves the context empty.
  if (separator != std::string::npos) recording.context = candidate.filename.substr(0, separator);
  if (candidate.length) recording.length_seconds = *candidate.length;
  return recording;
}

std::set<std::string> recording_artist_words(const RecordingTexts& recording) {
  return artist_match_tokens(recording.context + " " + recording.name);
}

double match_score(const TrackToFind& track, const std::string& normalized_title,
                   const RecordingTexts& recording, std::vector<std::string>& penalties) {
  const std::set<std::string> name_words = match_tokens(recording.name);
  double score =
      kTitleWeight * word_share(title_without_notes(track.title), name_words) +
      kArtistWeight * best_artist_share(track.artists, recording_artist_words(recording));
  // A full match with a wrong length keeps 0.6 and still reaches MIN_MATCH_SCORE; one penalty word
  // more brings it to 0.51, below it.
  if (misses_duration(track, recording.length_seconds)) score *= kDurationPenalty;

  const std::string normalized_name = normalize_match_text(recording.name);
  for (std::string_view word : kPenaltyWords) {
    // The word is sought anywhere in the normalized name, inside longer words too, and the title
    // excuses it in the same way.
    if (normalized_name.find(word) != std::string::npos &&
        normalized_title.find(word) == std::string::npos) {
      score *= kWordPenalty;
      penalties.emplace_back(word);
    }
  }
  return std::clamp(score, 0.0, 1.0);
}

ScoredCandidate score_candidate(const TrackToFind& track, const std::string& normalized_title,
                                SoulseekCandidate candidate) {
  ScoredCandidate scored;
  scored.score =
      match_score(track, normalized_title, soulseek_recording(candidate), scored.penalties);
  CandidateQuality quality = candidate_quality(candidate);
  scored.quality_label = std::move(quality.label);
  // Maps rank 0 to 1.0, rank 3 to about 0.67 and rank 9 to 0.
  scored.quality = 1.0 - static_cast<double>(quality.rank) / kWorstQualityRank;
  // Moved last, because the score and the quality above are read from it.
  scored.candidate = std::move(candidate);
  return scored;
}

// Each level decides only when the ones before it are equal. Two candidates equal in all four give
// false both ways, as the sort requires.
bool compare_scored_candidates(const ScoredCandidate& a, const ScoredCandidate& b) {
  if (total_order_key(a.score) != total_order_key(b.score)) {
    return total_order_key(a.score) > total_order_key(b.score);
  }
  if (total_order_key(a.quality) != total_order_key(b.quality)) {
    return total_order_key(a.quality) > total_order_key(b.quality);
  }
  if (a.candidate.has_free_upload_slot != b.candidate.has_free_upload_slot) {
    return a.candidate.has_free_upload_slot;
  }
  return a.candidate.queue_length < b.candidate.queue_length;
}

std::vector<ScoredCandidate> score_search_candidates(const TrackToFind& track,
                                                     std::vector<SoulseekCandidate> candidates) {
  const std::string normalized_title = normalize_match_text(track.title);
  std::vector<ScoredCandidate> scored;
  scored.reserve(candidates.size());
  for (SoulseekCandidate& candidate : candidates) {
    // The list was taken by value, so its elements can be moved out instead of copied.
    scored.push_back(score_candidate(track, normalized_title, std::move(candidate)));
  }
  std::stable_sort(scored.begin(), scored.end(), compare_scored_candidates);
  return scored;
}

}  // namespace tavix::slskd
