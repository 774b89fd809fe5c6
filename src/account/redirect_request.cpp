/*
 * Pulls the form parameters out of the first line of a raw HTTP request. The bytes are made valid
 * UTF-8, the line is split at white space, and the second piece is the target whose query is cut
 * into pairs. Names and values are decoded only after the cutting, so an encoded "&" or "=" stays
 * part of its text.
 */
#include "account/redirect_request.h"

#include <vector>

#include "lib/utf8.h"

namespace tavix::account {

namespace {

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The line's pieces between runs of white space.
std::vector<std::string> split_at_whitespace(std::string_view line) {
  std::vector<std::string> pieces;
  std::string current;
  std::size_t offset = 0;
  while (offset < line.size()) {
    const std::size_t start = offset;
    // The call moves `offset` past the character, so `start` to `offset` spans its bytes.
    const char32_t c = next_code_point(line, offset);
    if (is_unicode_whitespace(c)) {
      // Empty pieces are dropped, so repeated spaces cannot move the target away from index 1.
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current.append(line.substr(start, offset - start));
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" is a space and "%XX" a byte; a "%" without two hex digits stays as it is.
std::string form_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
               hex_digit(text[i + 2]) >= 0) {
      // For example, "%41" gives 4 * 16 + 1 = 65, the letter "A".
      bytes += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  // Decoding can produce bytes that are not UTF-8, such as "%FF", even from valid text.
  return to_valid_utf8(bytes);
}

}  // namespace

std::optional<std::map<std::string, std::string>> redirect_parameters(std::string_view request) {
  // The views below point into this copy, so it has to live until the parameters are built.
  const std::string text = to_valid_utf8(request);
  if (text.empty()) return std::nullopt;
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);

  const std::vector<std::string> pieces = split_at_whitespace(line);
  if (pieces.size() < 2) return std::nullopt;
  const std::string_view target = pieces[1];
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  // A second "?" ends the query: "a=1?b=2" yields only "a".
  query = query.substr(0, query.find('?'));

  std::map<std::string, std::string> parameters;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string_view name = pair.substr(0, equals);
    // A name without "=" is kept, with an empty value.
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    parameters[form_decode(name)] = form_decode(value);
  }
  return parameters;
}

}  // namespace tavix::account
