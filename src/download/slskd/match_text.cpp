/*
 * Reduces titles and names to a plain form in which different spellings can be compared. Both
 * public normalizers run the same steps: lower case, accent folding, featuring markers to spaces,
 * then words joined by single spaces; the artist form folds more letters. The token functions
 * split that result into a set, so the order and repeats of words are lost. Compare texts only
 * when both went through the same variant.
 */
#include "download/slskd/match_text.h"

#include <array>
#include <string_view>

#include "lib/unicode_text.h"
#include "lib/utf8.h"

namespace tavix::slskd {

namespace {

// The 24 lower-case accented letters that every match folds, by their plain letter.
struct AccentFold {
  // One letter of `accented` is replaced by the whole of `plain`, which may be longer, as with "æ"
  // and "ae".
  std::u32string_view accented;
  std::string_view plain;
};
constexpr std::array<AccentFold, 7> kAccentFolds = {{{U"àáâãä", "a"},
                                                     {U"ç", "c"},
                                                     {U"èéêë", "e"},
                                                     {U"ìíîï", "i"},
                                                     {U"ñ", "n"},
                                                     {U"òóôõö", "o"},
                                                     {U"ùúûü", "u"}}};
// The other lower-case Latin letters, folded for artist names only: a band's name is often
// written without them ("Maneskin", "Royksopp").
constexpr std::array<AccentFold, 23> kArtistFolds = {
    {{U"åāăąǎ", "a"}, {U"æ", "ae"},   {U"ćčĉċ", "c"},   {U"ďđð", "d"}, {U"ēĕėęě", "e"},
     {U"ĝğġģ", "g"},  {U"ĥħ", "h"},   {U"ĩīĭįıǐ", "i"}, {U"ĵ", "j"},   {U"ķ", "k"},
     {U"ĺļľŀł", "l"}, {U"ńņňŉ", "n"}, {U"øōŏőǒ", "o"},  {U"œ", "oe"},  {U"ŕŗř", "r"},
     {U"śŝşšș", "s"}, {U"ß", "ss"},   {U"ţťŧț", "t"},   {U"þ", "th"},  {U"ũūŭůűųǔ", "u"},
     {U"ŵ", "w"},     {U"ýÿŷ", "y"},  {U"źżž", "z"}}};

// On false `out` is untouched, so the caller can try the next table or copy the letter.
template <std::size_t N>
bool append_folded(char32_t c, const std::array<AccentFold, N>& folds, std::string& out) {
  for (const AccentFold& fold : folds) {
    if (fold.accented.find(c) != std::u32string_view::npos) {
      out += fold.plain;
      return true;
    }
  }
  return false;
}

// The tables hold lower-case letters, so the text must be lower-cased before. "bjørn" stays as it
// is without artist_letters and becomes "bjorn" with them.
std::string fold_accents(std::string_view text, bool artist_letters) {
  std::string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    const char32_t c = next_code_point(text, offset);
    if (append_folded(c, kAccentFolds, out)) continue;
    if (artist_letters && append_folded(c, kArtistFolds, out)) continue;
    append_utf8(c, out);
  }
  return out;
}

// Every non-overlapping occurrence of `marker`, left to right, becomes one space.
std::string replace_marker(const std::string& text, std::string_view marker) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  // `from` is the end of the last hit, so the text between hits is copied once and the inserted
  // space is not searched again.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, from)) {
    out.append(text, from, at - from);
    out += ' ';
    from = at + marker.size();
  }
  out.append(text, from);
  return out;
}

// Letters and digits kept, every run of anything else one space, none at either end.
std::string words_joined(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t start = offset;
    const char32_t code_point = next_code_point(text, offset);
    if (!is_letter_or_digit(code_point)) {
      gap = true;
      continue;
    }
    // The space is held back until another word arrives, which keeps both ends clean: "(a) - b!"
    // gives "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    // U+FFFD is no letter, so only well-formed bytes are copied.
    out.append(text.substr(start, offset - start));
  }
  return out;
}

std::string normalized(std::string_view text, bool artist_letters) {
  // Each marker is replaced in the result of the one before. " com " carries its own spaces, so
  // "companhia" is left alone.
  constexpr std::array<std::string_view, 5> kFeaturingMarkers = {"feat.", "feat", "ft.", "ft",
                                                                 " com "};
  // Lower case comes first, since folds and markers are written that way. "Céu (feat. X)" becomes
  // "ceu (feat. x)", then "ceu (  x)" and at last "ceu x".
  std::string working = fold_accents(lower_case(text), artist_letters);
  for (std::string_view marker : kFeaturingMarkers) working = replace_marker(working, marker);
  return words_joined(working);
}

std::set<std::string> words_of(const std::string& normalized) {
  std::set<std::string> tokens;
  std::size_t from = 0;
  while (true) {
    const std::size_t space = normalized.find(' ', from);
    // Without a further space, npos - from exceeds what is left and substr stops at the end. An
    // empty text passes here once and inserts "".
    tokens.insert(normalized.substr(from, space - from));
    if (space == std::string::npos) break;
    from = space + 1;
  }
  return tokens;
}

}  // namespace

std::string normalize_match_text(std::string_view text) { return normalized(text, false); }

std::string normalize_artist_text(std::string_view text) { return normalized(text, true); }

std::set<std::string> match_tokens(std::string_view text) {
  return words_of(normalize_match_text(text));
}

std::set<std::string> artist_match_tokens(std::string_view text) {
  return words_of(normalize_artist_text(text));
}

}  // namespace tavix::slskd
