#include "download/slskd/match_text.h"

#include <array>
#include <string_view>

#include "lib/unicode_text.h"
#include "lib/utf8.h"

namespace tavix::slskd {

namespace {

// The 24 lower-case accented letters that are folded, by their plain letter.
struct AccentFold {
  std::u32string_view accented;
  char32_t plain;
};
constexpr std::array<AccentFold, 7> kAccentFolds = {{{U"àáâãä", U'a'},
                                                     {U"ç", U'c'},
                                                     {U"èéêë", U'e'},
                                                     {U"ìíîï", U'i'},
                                                     {U"ñ", U'n'},
                                                     {U"òóôõö", U'o'},
                                                     {U"ùúûü", U'u'}}};

char32_t folded(char32_t c) {
  for (const AccentFold& fold : kAccentFolds) {
    if (fold.accented.find(c) != std::u32string_view::npos) return fold.plain;
  }
  return c;
}

std::string fold_accents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) append_utf8(folded(next_code_point(text, offset)), out);
  return out;
}

// Every non-overlapping occurrence of `marker`, left to right, becomes one space.
std::string replace_marker(const std::string& text, std::string_view marker) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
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
    if (gap && !out.empty()) out += ' ';
    gap = false;
    // U+FFFD is no letter, so only well-formed bytes are copied.
    out.append(text.substr(start, offset - start));
  }
  return out;
}

}  // namespace

std::string normalize_match_text(std::string_view text) {
  constexpr std::array<std::string_view, 5> kFeaturingMarkers = {"feat.", "feat", "ft.", "ft",
                                                                 " com "};
  std::string working = fold_accents(lower_case(text));
  for (std::string_view marker : kFeaturingMarkers) working = replace_marker(working, marker);
  return words_joined(working);
}

std::set<std::string> match_tokens(std::string_view text) {
  const std::string normalized = normalize_match_text(text);
  std::set<std::string> tokens;
  std::size_t from = 0;
  while (true) {
    const std::size_t space = normalized.find(' ', from);
    tokens.insert(normalized.substr(from, space - from));
    if (space == std::string::npos) break;
    from = space + 1;
  }
  return tokens;
}

}  // namespace tavix::slskd
