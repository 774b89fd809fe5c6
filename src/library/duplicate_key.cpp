/*
 * Reduces an artist or title to a key under which differently written tags compare equal. The text
 * is lower-cased and composed, split into words, cut at the first featuring word, then stripped of
 * punctuation and split again. Words are views into the string they came from, so that string has
 * to stay alive until they are joined.
 */
#include "library/duplicate_key.h"

#include <array>
#include <vector>

#include "lib/unicode_text.h"
#include "lib/utf8.h"

namespace tavix::library {

namespace {

// Splits at runs of White_Space characters, dropping empty pieces.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t offset = 0;
  // npos means that no word is open; otherwise this is the byte where the current one began.
  std::size_t word_start = std::string_view::npos;
  while (offset < text.size()) {
    const std::size_t start = offset;
    const char32_t code_point = next_code_point(text, offset);
    if (is_white_space(code_point)) {
      if (word_start != std::string_view::npos) {
        words.push_back(text.substr(word_start, start - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = start;
    }
  }
  // A word that runs to the end of the text has no white space after it to close it.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string joined_words(const std::vector<std::string_view>& words) {
  std::string joined;
  for (std::string_view word : words) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

bool is_featuring_word(std::string_view word) {
  constexpr std::array<std::string_view, 3> kFeaturing = {"ft", "feat", "featuring"};
  // Punctuation is dropped before comparing, so "(feat." and "ft." match. The comparison is exact,
  // so the word must already be lower-case, and "ft.x" without a space gives "ftx" and does not
  // match.
  const std::string letters = alnum_only(word);
  for (std::string_view featuring : kFeaturing) {
    if (letters == featuring) return true;
  }
  return false;
}

// Copies alphanumeric characters, hands every other one to `other`.
template <class Other>
std::string filtered(std::string_view text, Other other) {
  std::string out;
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t start = offset;
    const char32_t code_point = next_code_point(text, offset);
    if (is_letter_or_digit(code_point)) {
      // U+FFFD is not alphanumeric, so only well-formed bytes are copied.
      out.append(text.substr(start, offset - start));
    } else {
      other(out);
    }
  }
  return out;
}

}  // namespace

std::string alnum_only(std::string_view text) {
  return filtered(text, [](std::string&) {});
}

// Each dropped character leaves its own space, so "a--b" becomes "a", two spaces, "b".
std::string alnum_or_space(std::string_view text) {
  return filtered(text, [](std::string& out) { out += ' '; });
}

std::string duplicate_key_text(std::string_view text) {
  // One normalization, so that a precomposed letter and its decomposed form make one key.
  const std::string lower = nfc_text(lower_case(text));
  std::vector<std::string_view> kept;
  for (std::string_view word : words_of(lower)) {
    // Everything from the featuring word on is dropped. A text that begins with one gives an empty
    // key, which scan_duplicates counts as untagged.
    if (is_featuring_word(word)) break;
    kept.push_back(word);
  }
  const std::string spaced = alnum_or_space(joined_words(kept));
  // The second split removes the doubled and outer spaces that punctuation left: "AC/DC (Live)
  // [feat. X]" becomes "ac/dc (live)", then "ac dc  live ", and ends as "ac dc live".
  return joined_words(words_of(spaced));
}

}  // namespace tavix::library
