#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tavix::slskd {

// The form in which titles, artists and file names are matched: lower-cased, common accents
// folded, featuring markers removed, every run of other characters than letters and digits one
// space, no space at either end. Empty when nothing alphanumeric is left.
std::string normalize_match_text(std::string_view text);

// The distinct words of the normalized text; an empty text gives the set holding "".
std::set<std::string> match_tokens(std::string_view text);

// As normalize_match_text, with the other Latin letters folded too ("å" and "ø" as "a" and "o",
// "æ" as "ae", "ß" as "ss"): the form in which artist names are looked for.
std::string normalize_artist_text(std::string_view text);

// The distinct words of normalize_artist_text.
std::set<std::string> artist_match_tokens(std::string_view text);

}  // namespace tavix::slskd
