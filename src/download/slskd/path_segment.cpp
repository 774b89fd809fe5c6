#include "download/slskd/path_segment.h"

namespace tavix::slskd {

namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

void append_escaped(unsigned char byte, std::string& out) {
  constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string encode_path_segment(std::string_view text) {
  // A dot segment would be removed or climb a level when the URL is resolved.
  const bool is_dot_segment = text == "." || text == "..";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte) && !is_dot_segment) {
      out += c;
    } else {
      append_escaped(byte, out);
    }
  }
  return out;
}

}  // namespace tavix::slskd
