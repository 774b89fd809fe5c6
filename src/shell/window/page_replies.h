#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::shell {

// Where the page fetches a reply kept here, followed by its token.
inline constexpr std::string_view kPageReplyPath = "/__tavix/reply/";

// Large replies waiting for the page to fetch them through the app scheme. Turning one into a
// script value for the message reply would hold up the UI thread for as long as it takes to
// convert and copy it; the scheme hands it over in small reads instead. UI thread only.
class PageReplies {
 public:
  // Keeps `json` and returns the one-time token the page fetches it by.
  std::string keep(std::string json);
  // The reply of `token`, once; nothing for an unknown or already fetched token.
  std::optional<std::string> take(std::string_view token);
  // Drops every reply: the page that would fetch them is gone.
  void clear() { replies_.clear(); }

 private:
  std::map<std::string, std::string, std::less<>> replies_;
};

}  // namespace tavix::shell
