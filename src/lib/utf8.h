#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavix {

// The replacement character that stands for bytes that are not UTF-8.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Walks a byte text as UTF-8: yields the code point that starts at `offset` and moves `offset`
// past it; an ill-formed sequence yields U+FFFD once for its longest valid-looking start.
char32_t next_code_point(std::string_view text, std::size_t& offset);

// Appends the UTF-8 form of a code point up to U+10FFFF. A surrogate gets the three-byte form
// too, which is not well-formed UTF-8: callers that need well-formed text pass scalar values.
void append_utf8(char32_t code_point, std::string& out);

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `text` with every maximal ill-formed UTF-8 sequence replaced by one U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Whether a code point has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without the White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Whether `text` is empty or only White_Space.
inline bool is_unicode_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace tavix
