// How a reply's status reads in error texts, and which statuses count as success.
#include "net/http_status.h"

#include <gtest/gtest.h>

#include <utility>

namespace tavix::net {
namespace {

TEST(StatusText, CodeAndStandardPhraseOrUnknown) {
  const std::pair<long, const char*> cases[] = {
      {503, "503 Service Unavailable"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {499, "499 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {100, "100 Continue"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
  EXPECT_TRUE(is_success_status(200) && is_success_status(299));
  EXPECT_FALSE(is_success_status(199) || is_success_status(300));
}

}  // namespace
}  // namespace tavix::net
