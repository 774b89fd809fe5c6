#pragma once

#include <string>
#include <string_view>

namespace tavix::library {

// `text` without any character that is not alphanumeric.
std::string alnum_only(std::string_view text);

// `text` with every character that is not alphanumeric replaced by one space.
std::string alnum_or_space(std::string_view text);

// The form in which artists and titles are compared: lower-cased, in NFC, cut before a featuring
// word, alphanumeric runs joined by single spaces. Empty when nothing usable remains.
std::string duplicate_key_text(std::string_view text);

}  // namespace tavix::library
