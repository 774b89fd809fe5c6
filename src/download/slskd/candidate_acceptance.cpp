#include "download/slskd/candidate_acceptance.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

#include "download/slskd/match_text.h"

namespace tavix::slskd {

namespace {

// Words that name another recording of the song, not a version of the same one.
constexpr std::array<std::string_view, 6> kOtherRecordingWords = {
    "karaoke", "instrumental", "cover", "nightcore", "sped up", "slowed"};

// Whether `phrase` begins a word of the normalized text, so that "covers" holds "cover" while
// "discover" and "recovery" do not.
bool holds_at_word_start(std::string_view normalized, std::string_view phrase) {
  for (std::size_t at = normalized.find(phrase); at != std::string_view::npos;
       at = normalized.find(phrase, at + 1)) {
    if (at == 0 || normalized[at - 1] == ' ') return true;
  }
  return false;
}

bool names_another_recording(const TrackToFind& track, const SoulseekCandidate& candidate) {
  const std::string name = normalize_match_text(remote_base_name(candidate.filename));
  const std::string title = normalize_match_text(track.title);
  return std::any_of(kOtherRecordingWords.begin(), kOtherRecordingWords.end(),
                     [&](std::string_view word) {
                       return holds_at_word_start(name, word) && !holds_at_word_start(title, word);
                     });
}

// More than half of the artist's words among `path_words`; an artist without words never.
bool path_names_artist(const std::string& artist, const std::set<std::string>& path_words) {
  std::set<std::string> words = match_tokens(artist);
  words.erase("");
  const auto found = std::count_if(words.begin(), words.end(), [&](const std::string& word) {
    return path_words.contains(word);
  });
  return !words.empty() && 2 * static_cast<std::size_t>(found) > words.size();
}

bool has_artist_words(const TrackToFind& track) {
  return std::any_of(track.artists.begin(), track.artists.end(), [](const std::string& artist) {
    return !normalize_match_text(artist).empty();
  });
}

bool names_an_artist(const TrackToFind& track, const SoulseekCandidate& candidate) {
  if (!has_artist_words(track)) return true;
  const std::set<std::string> path_words = match_tokens(candidate.filename);
  return std::any_of(track.artists.begin(), track.artists.end(), [&](const std::string& artist) {
    return path_names_artist(artist, path_words);
  });
}

}  // namespace

bool is_acceptable_candidate(const TrackToFind& track, const ScoredCandidate& candidate) {
  return reaches_min_match_score(candidate.score) && names_an_artist(track, candidate.candidate) &&
         !names_another_recording(track, candidate.candidate);
}

std::optional<ScoredCandidate> choose_candidate(const TrackToFind& track,
                                                std::vector<SoulseekCandidate> candidates) {
  std::vector<ScoredCandidate> ranked = score_search_candidates(track, std::move(candidates));
  for (ScoredCandidate& candidate : ranked) {
    if (is_acceptable_candidate(track, candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace tavix::slskd
