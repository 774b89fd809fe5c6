#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::slskd {

// The share (0 to 1) of an artist credit that `words` (artist_match_tokens of a path or a
// video's texts) hold, by its best form: the credit's words without a leading "the"; its words
// written together ("ACDC" for "AC/DC", "TheKillers"); or one of the artists of a credit joined
// by "&", ",", "and", "e", "x" or "feat." ("Bob Marley" of "Bob Marley & The Wailers"), each of
// at least two words or one long word. A credit without words has the share 0.
double artist_share(std::string_view artist, const std::set<std::string>& words);

// The artists of a credit joined by "&", ",", "and", "e", "x" or "feat.", each as its
// lower-cased text; a credit without a separator is one artist.
std::vector<std::string> credit_artists(std::string_view credit);

// Whether `words` name the artist: more than half of one of its forms.
bool names_artist(std::string_view artist, const std::set<std::string>& words);

}  // namespace tavix::slskd
