#pragma once

#include <string>
#include <string_view>

namespace tavix::slskd {

// `text` as one URL path segment: every UTF-8 byte outside A-Z a-z 0-9 - . _ ~ percent-encoded
// in upper-case hexadecimal, and "." and ".." encoded whole, so the segment always names the
// user it was made from.
std::string encode_path_segment(std::string_view text);

}  // namespace tavix::slskd
