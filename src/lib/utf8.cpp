/*
 * Decodes, encodes, checks and trims UTF-8 without any library. Validation, repair and trimming
 * all step through the text with next_code_point, which moves the caller's offset by at least one
 * byte per call, so their loops end on malformed input too. Ill-formed bytes show up as U+FFFD,
 * and each caller decides what that means.
 */
#include "lib/utf8.h"

namespace tavix {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The allowed range of the second byte, which rules out overlong forms and surrogates.
bool second_byte_fits(unsigned char lead, unsigned char second) {
  // A lower second byte after E0 or F0 would be an overlong form, one from A0 after ED a surrogate
  // (U+D800 to U+DFFF), and one from 90 after F4 a value above U+10FFFF.
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return is_continuation(second);
}

}  // namespace

// The caller must pass an offset below text.size(), since the lead byte is read without a check.
// The euro sign E2 82 AC builds up as 0x2, 0x82, 0x20AC and moves the offset by three.
char32_t next_code_point(std::string_view text, std::size_t& offset) {
  const auto byte_at = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte_at(offset++);
  if (lead < 0x80) return lead;
  std::size_t length = 0;
  char32_t code_point = 0;
  // C0 and C1 could only start overlong forms and F5 upwards only values above U+10FFFF, so they
  // fall to the last branch, as does a stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return kReplacementCharacter;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (offset >= text.size()) return kReplacementCharacter;
    const unsigned char byte = byte_at(offset);
    const bool fits = i == 1 ? second_byte_fits(lead, byte) : is_continuation(byte);
    // The offset stays on the byte that did not fit, so the next call starts there: E2 82 41
    // yields one U+FFFD, then "A".
    if (!fits) return kReplacementCharacter;
    code_point = (code_point << 6) | (byte & 0x3F);
    ++offset;
  }
  return code_point;
}

// The lead byte carries the top bits and each following byte six more: U+00E9 becomes 0xC0 | 3 and
// 0x80 | 0x29, that is C3 A9.
void append_utf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  std::size_t offset = 0;
  while (offset < text.size()) {
    const std::size_t start = offset;
    // A real U+FFFD in the text is well-formed; only a substituted one means bad bytes.
    if (next_code_point(text, offset) == kReplacementCharacter &&
        text.substr(start, offset - start) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  // Only a first estimate: a single bad byte grows to the three bytes of U+FFFD.
  out.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) append_utf8(next_code_point(text, offset), out);
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(next_code_point(text, next))) break;
    start = next;
  }
  // UTF-8 is decoded forwards, so the end is found by going on from the start and moving it past
  // each character that is not white space. For " a b " the start is 1 and the end goes 2, then 4,
  // leaving "a b". A text of white space only gives an empty view.
  std::size_t end = start;
  std::size_t offset = start;
  while (offset < text.size()) {
    if (!is_white_space(next_code_point(text, offset))) end = offset;
  }
  return text.substr(start, end - start);
}

}  // namespace tavix
