/*
 * Cuts trailing notes off a track title, one per round, until its end is no longer a note. Each
 * round isolates the last bracket pair or, failing that, the text after the last " - ", and judges
 * that piece alone by its wording. A note followed by other text that is not itself a note
 * therefore stays.
 */
#include "download/slskd/title_notes.h"

#include <array>
#include <optional>

#include "download/slskd/match_text.h"
#include "lib/unicode_text.h"

namespace tavix::slskd {

namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool starts_with_word(const std::string& words, std::string_view word) {
  return words.starts_with(word) && (words.size() == word.size() || words[word.size()] == ' ');
}

// Whether the text of one note names a release or a guest rather than a part of the title.
bool is_note(std::string_view note) {
  const std::string lower = lower_case(trimmed(note));
  // Each marker carries its dot or space, so a longer word such as "feature" does not count.
  constexpr std::array<std::string_view, 5> kGuestMarkers = {"feat.", "feat ", "ft.", "ft ",
                                                             "featuring "};
  for (std::string_view marker : kGuestMarkers) {
    if (lower.starts_with(marker)) return true;
  }
  if (lower.starts_with("with ")) return true;
  const std::string words = normalize_match_text(lower);
  if (words.empty()) return false;
  // "remaster" must begin a word: "2011 remaster" and "remastered" match, "premaster" does not.
  for (std::size_t at = words.find("remaster"); at != std::string::npos;
       at = words.find("remaster", at + 1)) {
    if (at == 0 || words[at - 1] == ' ') return true;
  }
  constexpr std::array<std::string_view, 4> kLeadingWords = {"from", "live", "ao vivo", "en vivo"};
  for (std::string_view word : kLeadingWords) {
    if (starts_with_word(words, word)) return true;
  }
  return words == "radio edit" || words == "remix" || words == "acoustic";
}

// The title without its last note, or nothing when it does not end in one.
std::optional<std::string_view> without_last_note(std::string_view title) {
  if (title.ends_with(')') || title.ends_with(']')) {
    const char open = title.back() == ')' ? '(' : '[';
    const std::size_t at = title.rfind(open);
    // The length leaves out both brackets: for "Song (Live)", 11 - 5 - 2 = 4 characters, "Live".
    if (at != std::string_view::npos && is_note(title.substr(at + 1, title.size() - at - 2))) {
      return trimmed(title.substr(0, at));
    }
  }
  // A closing bracket that is no note ends up here too, as part of the text after the dash.
  const std::size_t dash = title.rfind(" - ");
  if (dash != std::string_view::npos && is_note(title.substr(dash + 3))) {
    return trimmed(title.substr(0, dash));
  }
  return std::nullopt;
}

}  // namespace

std::string title_without_notes(std::string_view title) {
  std::string_view rest = trimmed(title);
  // "Song (feat. X) - Live" becomes "Song (feat. X)", then "Song".
  while (auto shorter = without_last_note(rest)) {
    if (shorter->empty()) return std::string(title);
    rest = *shorter;
  }
  // rest is a prefix of the trimmed title, so equal sizes mean nothing was cut, and the title
  // returns with its outer spaces.
  return rest.size() == trimmed(title).size() ? std::string(title) : std::string(rest);
}

}  // namespace tavix::slskd
