#pragma once

#include <string>
#include <string_view>

namespace tavix {

// Case mappings and character classes of UTF-8 texts, by ICU's Unicode data, independent of the
// process locale.

// The full lower-case mapping (root locale, final sigma included).
std::string lower_case(std::string_view text);

// The full upper-case mapping (root locale): "ß" becomes "SS".
std::string upper_case(std::string_view text);

// The text in Normalization Form C, so that a letter written precomposed ("ó", as Windows and
// Linux programs mostly write it) and the same letter written as a base and a combining mark
// ("o" and U+0301, as a Mac writes names) compare equal. An ill-formed sequence becomes U+FFFD.
std::string nfc_text(std::string_view text);

// ASCII letters and digits, and above U+007F the Alphabetic property or a Nd, Nl or No number.
bool is_letter_or_digit(char32_t code_point);

}  // namespace tavix
