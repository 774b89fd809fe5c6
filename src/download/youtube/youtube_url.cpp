/*
 * Decides whether a text is a YouTube link by extracting its host and comparing it whole with a
 * fixed list. is_youtube_url first limits the scheme and the characters of the authority, then
 * url_host cuts off scheme, user information and port and decodes what is left. Both begin with
 * clean_input, so they judge the same cleaned text. Nothing is looked up on the network and no
 * state is kept.
 */
#include "download/youtube/youtube_url.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tavix::download {

namespace {

// For these schemes url_host treats a backslash like a slash and takes any number of them before
// the host; other schemes need "//". The name must already be in lower case.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// -1 marks a character that is no hex digit, which lets percent_decode test both digits before
// using them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure two characters follow the "%". "%2E" gives 2 * 16 + 14 = 46, a dot;
    // "%zz" or a "%4" at the end stays as written.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// What the parser does first: C0 controls and spaces go from both ends, tabs and newlines
// from everywhere.
std::string clean_input(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  for (char c : text.substr(begin, end - begin)) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // Only the character from the text is lowered, so the prefix must be given in lower
           // case.
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

// yt-dlp reads a link with Python's parser, which splits the authority at "/", "?" and "#"
// only, keeps user information and "%" escapes in the host and maps no other characters: a
// link is taken only in the form whose host both parsers read alike, "http://" or "https://"
// followed by an authority of plain ASCII without "\", "@" or "%".
bool reads_alike_to_yt_dlp(std::string_view raw) {
  const std::string text = clean_input(raw);
  std::string_view rest;
  if (starts_with_ignoring_case(text, "https://")) {
    rest = std::string_view(text).substr(8);
  } else if (starts_with_ignoring_case(text, "http://")) {
    rest = std::string_view(text).substr(7);
  } else {
    return false;
  }
  // With none of these characters present, the whole rest is the authority.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return std::all_of(authority.begin(), authority.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7F && c != '\\' && c != '@' && c != '%';
  });
}

}  // namespace

std::optional<std::string> url_host(std::string_view raw) {
  const std::string text = clean_input(raw);
  const auto colon = text.find(':');
  // An absolute URL needs a scheme that begins with a letter, so a text without a colon ends here.
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  std::string scheme = text.substr(0, colon);
  for (char& c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const bool special = is_special_scheme(scheme);
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (special) {
    // Special schemes take any run of slashes and backslashes before the authority.
    const auto skip = rest.find_first_not_of("/\\");
    rest = skip == std::string_view::npos ? std::string_view() : rest.substr(skip);
  } else {
    // This also stops a host and port without a scheme: "youtube.com:443" reads as the scheme
    // "youtube.com" followed by "443".
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
  }
  const auto authority_end = rest.find_first_of(special ? "/\\?#" : "/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // The last "@" ends the user information, so "a@b@host" leaves "host".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // An IPv6 address has colons of its own, so it is cut after its closing bracket and not at the
  // first colon.
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = host.substr(0, close + 1);
  } else if (const auto port = host.find(':'); port != std::string_view::npos) {
    host = host.substr(0, port);
  }
  // Decoded only after the splitting, so an escaped "/", "@" or ":" cannot move the borders of the
  // host.
  std::string decoded = percent_decode(host);
  if (decoded.empty()) return std::nullopt;
  std::transform(decoded.begin(), decoded.end(), decoded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return decoded;
}

bool is_youtube_url(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kHosts = {
      "youtu.be", "youtube.com", "m.youtube.com", "www.youtube.com", "music.youtube.com"};
  if (!reads_alike_to_yt_dlp(text)) return false;
  const auto host = url_host(text);
  // The host must equal an entry: another subdomain, a longer name or a trailing dot is refused.
  return host && std::find(kHosts.begin(), kHosts.end(), *host) != kHosts.end();
}

}  // namespace tavix::download
