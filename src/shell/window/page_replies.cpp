/*
 * Holds each reply under a random token until it is fetched; `take` erases what it returns, so a
 * second fetch with the same token finds nothing.
 */
#include "shell/window/page_replies.h"

#include "shell/bridge/random_token.h"

namespace tavix::shell {

namespace {

constexpr std::size_t kTokenBytes = 16;

}  // namespace

std::string PageReplies::keep(std::string json) {
  std::string token = random_hex(kTokenBytes);
  replies_.insert_or_assign(token, std::move(json));
  return token;
}

std::optional<std::string> PageReplies::take(std::string_view token) {
  auto found = replies_.find(token);
  if (found == replies_.end()) return std::nullopt;
  // Moved out before the erase, which destroys the stored string.
  std::string json = std::move(found->second);
  replies_.erase(found);
  return json;
}

}  // namespace tavix::shell
