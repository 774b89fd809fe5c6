/*
 * Decides whether a scored recording may be saved as the wanted track, using yes-or-no rules on
 * top of the ranking score. is_acceptable_recording runs the score, length and artist tests first,
 * then normalizes the texts once and applies the rules on other recordings, versions and guests. A
 * single failed rule refuses the recording. choose_candidate walks the ranked list and returns the
 * first candidate that passes, so the ranking decides between several acceptable ones.
 */
#include "download/slskd/candidate_acceptance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "download/slskd/artist_forms.h"
#include "download/slskd/match_text.h"
#include "download/slskd/title_notes.h"
#include "lib/unicode_text.h"

namespace tavix::slskd {

namespace {

// The share overtakes this floor for tracks longer than 100 s: a 60 s track is allowed 15 s, a 200
// s track 30 s.
constexpr double kMinLengthTolerance = 15.0;
constexpr double kLengthToleranceShare = 0.15;

// Words that name another recording of the song, not a version of the same one.
constexpr std::array<std::string_view, 10> kOtherRecordingWords = {
    "karaoke", "instrumental", "cover",    "nightcore",  "sped up",
    "slowed",  "tribute",      "acapella", "a cappella", "full album"};

// Words of one version each; the words of one group name the same version.
constexpr std::array<std::array<std::string_view, 3>, 9> kVersionWords = {{
    {"live", "ao vivo", "en vivo"},
    {"remix"},
    {"bootleg"},
    {"mashup", "mash up"},
    {"club mix"},
    {"vip mix"},
    {"dub mix"},
    {"extended"},
    {"acoustic", "acustico"},
}};

// Whether `phrase` begins a word of the normalized text, so that "covers" holds "cover" while
// "discover" and "recovery" do not.
bool holds_at_word_start(std::string_view normalized, std::string_view phrase) {
  // The search moves on by one character after a hit inside a word, so "discover cover" is
  // rejected at 3 but accepted at 9.
  for (std::size_t at = normalized.find(phrase); at != std::string_view::npos;
       at = normalized.find(phrase, at + 1)) {
    if (at == 0 || normalized[at - 1] == ' ') return true;
  }
  return false;
}

// Whether `phrase` is whole words of the normalized text: "Alive" and "Oliver" hold no "live".
bool holds_words(std::string_view normalized, std::string_view phrase) {
  for (std::size_t at = normalized.find(phrase); at != std::string_view::npos;
       at = normalized.find(phrase, at + 1)) {
    const std::size_t end = at + phrase.size();
    if ((at == 0 || normalized[at - 1] == ' ') &&
        (end == normalized.size() || normalized[end] == ' ')) {
      return true;
    }
  }
  return false;
}

template <std::size_t N>
bool holds_version(std::string_view normalized, const std::array<std::string_view, N>& group) {
  // Groups shorter than three words are padded with empty views, which must be skipped. An empty
  // phrase would match at the end of the artists text, which ends in a space, and every group
  // would then look like an artist's name.
  return std::any_of(group.begin(), group.end(), [&](std::string_view word) {
    return !word.empty() && holds_words(normalized, word);
  });
}

// The normalized texts that the word rules read.
struct NormalizedTexts {
  std::string title;
  std::string album;
  // Each artist's normalized name followed by a space, so that the first word of every name stands
  // at a word start.
  std::string artists;
  std::string name;
  std::string context;
  bool in_album_folder = false;  // the context holds every word of the track's album
};

// Every word of the album, its notes set aside, must occur somewhere in the context, in any order.
bool holds_album(const TrackToFind& track, const RecordingTexts& recording) {
  std::set<std::string> album = match_tokens(title_without_notes(track.album));
  album.erase("");
  // all_of is true for an empty set, so an album without words would otherwise match every folder.
  if (album.empty()) return false;
  const std::set<std::string> context = match_tokens(recording.context);
  return std::all_of(album.begin(), album.end(),
                     [&](const std::string& word) { return context.contains(word); });
}

NormalizedTexts normalized_texts(const TrackToFind& track, const RecordingTexts& recording) {
  // The initialiser is positional and depends on the order of the struct's fields. The empty
  // string holds the place of the artists, which are appended below.
  NormalizedTexts texts{normalize_match_text(track.title), normalize_match_text(track.album), "",
                        normalize_match_text(recording.name),
                        normalize_match_text(recording.context)};
  for (const std::string& artist : track.artists) {
    texts.artists += normalize_match_text(artist) + " ";
  }
  texts.in_album_folder = holds_album(track, recording);
  return texts;
}

// Each word is excused on its own: an album called "Tribute" permits "tribute" in the recording
// but not "karaoke".
bool names_another_recording(const NormalizedTexts& texts) {
  return std::any_of(
      kOtherRecordingWords.begin(), kOtherRecordingWords.end(), [&](std::string_view word) {
        // The track's own names may hold one ("Coverdale", an album "Tribute").
        const bool named_by_track = holds_at_word_start(texts.title, word) ||
                                    holds_at_word_start(texts.artists, word) ||
                                    holds_at_word_start(texts.album, word);
        return !named_by_track &&
               (holds_at_word_start(texts.name, word) || holds_at_word_start(texts.context, word));
      });
}

// Both directions are tested for each group: a title with "remix" needs it in the recording, and a
// title without it must not meet it there. Any word of a group stands for the others, so "ao vivo"
// in the title is answered by "live" in the name.
bool agrees_on_versions(const NormalizedTexts& texts) {
  for (const auto& group : kVersionWords) {
    // An artist called so ("Live", "Acoustic Alchemy") says nothing of the version.
    if (holds_version(texts.artists, group)) continue;
    const bool in_name = holds_version(texts.name, group);
    const bool in_context = holds_version(texts.context, group);
    if (holds_version(texts.title, group)) {
      // A file of the track's album is its recording, however the peer named it.
      if (!in_name && !in_context && !texts.in_album_folder) return false;
    } else if (in_name || (in_context && !holds_version(texts.album, group))) {
      // The album excuses a version word only in the context. For a title without "live", a folder
      // "Live at Wembley" passes when the album holds "live" too, but a file name with "live" is
      // refused either way.
      return false;
    }
  }
  return true;
}

bool names_an_artist(const TrackToFind& track, const RecordingTexts& recording) {
  const bool has_artist_words =
      std::any_of(track.artists.begin(), track.artists.end(),
                  [](const std::string& artist) { return !normalize_match_text(artist).empty(); });
  // Artists whose names normalize to nothing cannot be looked for, so they are no reason to
  // refuse.
  if (!has_artist_words) return true;
  const std::set<std::string> words = recording_artist_words(recording);
  return std::any_of(track.artists.begin(), track.artists.end(),
                     [&](const std::string& artist) { return names_artist(artist, words); });
}

// The name without a file extension (".mp3"), so that it does not end a guest's name.
std::string_view without_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Only one to four characters after the last dot count as an extension: "song.flac" is cut to
  // "song", while "Vol. 2" stays whole because of the space after its dot.
  if (dot == std::string_view::npos || name.size() - dot > 5 || dot + 1 == name.size()) return name;
  const std::string_view extension = name.substr(dot + 1);
  const bool alphanumeric = std::all_of(extension.begin(), extension.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
  return alphanumeric ? name.substr(0, dot) : name;
}

// The texts that follow a guest marker in the name, each up to a bracket, a "|" or " - ".
std::vector<std::string> guest_credits(std::string_view name) {
  // Lower-cased once here, since the markers are lower case and the credits are compared without
  // regard to case.
  const std::string lower = lower_case(without_extension(name));
  constexpr std::array<std::string_view, 5> kMarkers = {"featuring ", "feat.", "feat ", "ft.",
                                                        "ft "};
  std::vector<std::string> credits;
  std::size_t from = 0;
  while (from < lower.size()) {
    std::size_t found = std::string::npos;
    std::size_t marker_size = 0;
    // Finds the earliest marker at or after `from`. For each marker only its first occurrence at a
    // word start matters, hence the break.
    for (std::string_view marker : kMarkers) {
      for (std::size_t at = lower.find(marker, from); at != std::string::npos;
           at = lower.find(marker, at + 1)) {
        // Keeps "ft " inside "left " from being read as a marker.
        const bool word_start =
            at == 0 || !is_letter_or_digit(static_cast<unsigned char>(lower[at - 1]));
        if (!word_start) continue;
        if (at < found) {
          found = at;
          marker_size = marker.size();
        }
        break;
      }
    }
    if (found == std::string::npos) break;
    const std::size_t start = found + marker_size;
    std::size_t end = lower.find_first_of("()[]|", start);
    // npos is the largest value of its type, so min picks whichever end exists, and the nearer one
    // when both do.
    end = std::min(end, lower.find(" - ", start));
    if (end == std::string::npos) end = lower.size();
    credits.push_back(lower.substr(start, end - start));
    // The search goes on after the credit, so "song (feat. a) [ft. b]" gives two credits. In
    // "feat. a ft. b" the second marker stays inside the first credit, and credit_artists splits
    // it there.
    from = end;
  }
  return credits;
}

// Only the recording's name is read for guests, not its context. The comparison with an artist
// asks whether the guest's words cover more than half of a form of that artist's name, while the
// title must hold all of the guest's words.
bool credits_only_track_artists(const TrackToFind& track, const RecordingTexts& recording) {
  const std::set<std::string> title_words = artist_match_tokens(track.title);
  for (const std::string& credit : guest_credits(recording.name)) {
    for (const std::string& guest : credit_artists(credit)) {
      std::set<std::string> guest_words = artist_match_tokens(guest);
      guest_words.erase("");
      if (guest_words.empty()) continue;
      const bool in_title =
          std::all_of(guest_words.begin(), guest_words.end(),
                      [&](const std::string& word) { return title_words.contains(word); });
      const bool an_artist =
          std::any_of(track.artists.begin(), track.artists.end(),
                      [&](const std::string& artist) { return names_artist(artist, guest_words); });
      if (!in_title && !an_artist) return false;
    }
  }
  return true;
}

}  // namespace

bool is_within_track_length(std::optional<double> length_seconds, std::uint64_t track_ms) {
  // Some peers send 0 for a length they could not read.
  if (!length_seconds || *length_seconds <= 0 || track_ms == 0) return true;
  const double track_seconds = static_cast<double>(track_ms) / 1000.0;
  // For a 240 s track the tolerance is 36 s, in both directions.
  const double tolerance = std::max(kMinLengthTolerance, kLengthToleranceShare * track_seconds);
  return std::abs(*length_seconds - track_seconds) <= tolerance;
}

bool is_acceptable_recording(const TrackToFind& track, const RecordingTexts& recording,
                             double score) {
  // The tests that need no normalized texts come first, so most of the text work is skipped for a
  // recording that they refuse.
  if (!reaches_min_match_score(score)) return false;
  if (!is_within_track_length(recording.length_seconds, track.duration_ms)) return false;
  if (!names_an_artist(track, recording)) return false;
  const NormalizedTexts texts = normalized_texts(track, recording);
  return !names_another_recording(texts) && agrees_on_versions(texts) &&
         credits_only_track_artists(track, recording);
}

// The score is taken as stored, so the candidate must have been scored against this same track.
bool is_acceptable_candidate(const TrackToFind& track, const ScoredCandidate& candidate) {
  return is_acceptable_recording(track, soulseek_recording(candidate.candidate), candidate.score);
}

std::optional<ScoredCandidate> choose_candidate(const TrackToFind& track,
                                                std::vector<SoulseekCandidate> candidates) {
  std::vector<ScoredCandidate> ranked = score_search_candidates(track, std::move(candidates));
  for (ScoredCandidate& candidate : ranked) {
    // The loop variable is a reference, so without the move the result would be copied. The ranked
    // list is dropped on return, and nothing reads the emptied element.
    if (is_acceptable_candidate(track, candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

}  // namespace tavix::slskd
