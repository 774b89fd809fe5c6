#pragma once

#include <string>
#include <string_view>

namespace tavix::library {

// Whether a code point counts as a letter or digit for duplicate keys: ASCII letters and
// digits, and above U+007F the Alphabetic property or a Nd, Nl or No number.
bool is_key_alphanumeric(char32_t code_point);

// `text` without any character that is not alphanumeric.
std::string alnum_only(std::string_view text);

// `text` with every character that is not alphanumeric replaced by one space.
std::string alnum_or_space(std::string_view text);

// The form in which artists and titles are compared: lower-cased, cut before a featuring
// word, alphanumeric runs joined by single spaces. Empty when nothing usable remains.
std::string duplicate_key_text(std::string_view text);

}  // namespace tavix::library
