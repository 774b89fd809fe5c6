#include "shell/window/page_replies.h"

#include <random>

namespace tavix::shell {

namespace {

constexpr std::size_t kTokenBytes = 16;

std::string random_token() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string out;
  for (std::size_t i = 0; i < kTokenBytes; ++i) {
    const unsigned value = device() & 0xff;
    out += kDigits[value >> 4];
    out += kDigits[value & 0xf];
  }
  return out;
}

}  // namespace

std::string PageReplies::keep(std::string json) {
  std::string token = random_token();
  replies_.insert_or_assign(token, std::move(json));
  return token;
}

std::optional<std::string> PageReplies::take(std::string_view token) {
  auto found = replies_.find(token);
  if (found == replies_.end()) return std::nullopt;
  std::string json = std::move(found->second);
  replies_.erase(found);
  return json;
}

}  // namespace tavix::shell
