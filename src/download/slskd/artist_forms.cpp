/*
 * Measures how much of an artist credit a set of words holds, trying several spellings of the
 * credit and keeping the best share. The whole credit is tried first, then its words run together,
 * then each artist that credit_artists splits off. names_artist turns that share into a yes or no.
 */
#include "download/slskd/artist_forms.h"

#include <algorithm>
#include <array>
#include <vector>

#include "download/slskd/match_text.h"
#include "lib/unicode_text.h"

namespace tavix::slskd {

namespace {

// A one-word artist of a joint credit must be at least this long to stand for it alone
// ("Garfunkel", not "Fire" of "Earth, Wind & Fire").
constexpr std::size_t kLongWord = 5;

using Words = std::vector<std::string>;

// The text must be single-spaced: a leading space or two in a row would give an empty word. An
// empty text gives no words.
Words split_words(const std::string& normalized) {
  Words words;
  std::size_t from = 0;
  while (from < normalized.size()) {
    std::size_t space = normalized.find(' ', from);
    if (space == std::string::npos) space = normalized.size();
    words.push_back(normalized.substr(from, space - from));
    from = space + 1;
  }
  return words;
}

// A credit that is only "the" keeps its word, so a non-empty list never becomes empty.
Words without_leading_the(Words words) {
  if (words.size() > 1 && words.front() == "the") words.erase(words.begin());
  return words;
}

double share_of(const Words& form, const std::set<std::string>& words) {
  if (form.empty()) return 0;
  const auto found = std::count_if(form.begin(), form.end(),
                                   [&](const std::string& word) { return words.contains(word); });
  return static_cast<double>(found) / static_cast<double>(form.size());
}

std::string joined(const Words& form) {
  std::string out;
  for (const std::string& word : form) out += word;
  return out;
}

bool is_credit_separator(std::string_view piece) {
  constexpr std::array<std::string_view, 10> kSeparators = {
      "&", ",", "and", "e", "x", "feat.", "feat", "ft.", "ft", "featuring"};
  return std::find(kSeparators.begin(), kSeparators.end(), piece) != kSeparators.end();
}

bool stands_alone(const Words& part) {
  return part.size() >= 2 || (part.size() == 1 && part.front().size() >= kLongWord);
}

}  // namespace

std::vector<std::string> credit_artists(std::string_view artist) {
  std::string spaced;
  for (char c : lower_case(artist)) {
    // "&" and "," are padded so that they split even without spaces around them, as in "a&b". The
    // other separators count only as whole pieces, so the "x" in "max" splits nothing.
    if (c == '&' || c == ',') {
      spaced += ' ';
      spaced += c;
      spaced += ' ';
    } else {
      spaced += c;
    }
  }
  // The last part is the one being filled. The list is never empty inside the loop, which keeps
  // back() valid.
  std::vector<std::string> parts(1);
  std::size_t from = 0;
  while (from <= spaced.size()) {
    std::size_t end = spaced.find_first_of(" \t", from);
    if (end == std::string::npos) end = spaced.size();
    const std::string_view piece(spaced.data() + from, end - from);
    if (is_credit_separator(piece)) {
      // Leading or repeated separators open no second empty part: "Earth, Wind & Fire" gives
      // "earth", "wind" and "fire".
      if (!parts.back().empty()) parts.emplace_back();
    } else if (!piece.empty()) {
      if (!parts.back().empty()) parts.back() += ' ';
      parts.back() += piece;
    }
    from = end + 1;
  }
  // Drops the part left open by a trailing separator, or by a text without any artist.
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

double artist_share(std::string_view artist, const std::set<std::string>& words) {
  const Words credit = split_words(normalize_artist_text(artist));
  if (credit.empty()) return 0;
  const Words bare = without_leading_the(credit);
  double best = share_of(bare, words);
  if (credit.size() > 1 && (words.contains(joined(credit)) || words.contains(joined(bare)))) {
    return 1;
  }
  const std::vector<std::string> parts = credit_artists(artist);
  // A single part is the whole credit again, which has already been measured.
  if (parts.size() < 2) return best;
  for (const std::string& part : parts) {
    const Words part_words = without_leading_the(split_words(normalize_artist_text(part)));
    if (stands_alone(part_words)) best = std::max(best, share_of(part_words, words));
  }
  return best;
}

bool names_artist(std::string_view artist, const std::set<std::string>& words) {
  // Exactly half is not enough: one word of a two-word name fails, two of three pass.
  return artist_share(artist, words) > 0.5;
}

}  // namespace tavix::slskd
