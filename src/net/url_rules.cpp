/*
 * Builds query strings in which keys and values are form-encoded first, so an "&" or "=" inside
 * one cannot split a pair.
 */
#include "net/url_rules.h"

namespace tavix::net {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // An unsigned byte keeps both kHex indexes within 0 to 15: 0xE9 becomes "%E9".
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string with_query(std::string url,
                       const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
  // Only the first pair gets "?". Without pairs the URL comes back unchanged.
  char separator = '?';
  for (const auto& [key, value] : pairs) {
    url += separator;
    url += form_urlencode(key);
    url += '=';
    url += form_urlencode(value);
    separator = '&';
  }
  return url;
}

}  // namespace tavix::net
