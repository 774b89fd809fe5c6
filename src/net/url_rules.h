#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavix::net {

namespace detail {

constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// A dotted quad 127.x.y.z, each part 0 to 255 without leading zeros.
constexpr bool is_ipv4_loopback(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view part =
        host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

// The authority of an absolute URL after its "scheme://": up to the first "/", "?" or "#".
constexpr std::string_view authority_of(std::string_view rest) {
  return rest.substr(0, rest.find_first_of("/?#"));
}

// The host of an authority without user information, or empty when it has some or is not
// well formed.
constexpr std::string_view host_of(std::string_view authority) {
  if (authority.find('@') != std::string_view::npos) return {};
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') return {};
    host = host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  const std::size_t colon = authority.find(':', host.size());
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty()) return {};
    for (char c : port) {
      if (c < '0' || c > '9') return {};
    }
  }
  return host;
}

}  // namespace detail

// Whether a URL's host is this machine: "localhost", 127.0.0.0/8 or [::1].
constexpr bool is_loopback_host(std::string_view host) {
  return detail::equals_ignoring_case(host, "localhost") || host == "[::1]" ||
         detail::is_ipv4_loopback(host);
}

// Whether `url` is https with a host, or plain http to this machine: the only addresses the
// program talks to or hands to the browser, so that nothing travels in the clear over a network.
constexpr bool is_secure_or_loopback_url(std::string_view url) {
  if (detail::starts_with_ignoring_case(url, "https://")) {
    return !detail::host_of(detail::authority_of(url.substr(8))).empty();
  }
  if (detail::starts_with_ignoring_case(url, "http://")) {
    return is_loopback_host(detail::host_of(detail::authority_of(url.substr(7))));
  }
  return false;
}

// Whether `url` can serve as the web service's base URL: an https origin (or http on loopback)
// followed by exactly "/api".
constexpr bool is_acceptable_api_base_url(std::string_view url) {
  if (!is_secure_or_loopback_url(url)) return false;
  const std::size_t scheme_end = url.find("://") + 3;
  const std::string_view authority = detail::authority_of(url.substr(scheme_end));
  return url.substr(scheme_end + authority.size()) == "/api";
}

// application/x-www-form-urlencoded: a space becomes "+", and every byte other than an ASCII
// letter, a digit, "*", "-", "." or "_" becomes "%XX".
std::string form_urlencode(std::string_view text);

// `url` followed by "?" and the pairs, form-urlencoded, in the given order.
std::string with_query(std::string url,
                       const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

}  // namespace tavix::net
