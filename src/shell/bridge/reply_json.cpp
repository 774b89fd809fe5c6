/*
 * Wraps a command's reply in its JSON envelope, either as one string or as pieces whose middle is
 * the command's own text, moved in.
 */
#include "shell/bridge/reply_json.h"

#include "shell/bridge/parse_plan.h"

namespace tavix::shell {

std::string bridge_reply_json(const CommandReply& reply) {
  json::JsonWriter out;
  out.begin_object();
  if (reply) {
    out.key("ok").value(*reply);
  } else {
    out.key("error").string(reply.error());
  }
  return std::move(out.end_object().take()).take();
}

BridgeReply::BridgeReply(CommandReply reply) {
  if (!reply) {
    // An error is all head: the other two pieces stay empty and add nothing to text() or size().
    head_ = bridge_reply_json(reply);
    return;
  }
  head_ = "{\"ok\":";
  value_ = ReplyBuffer(std::move(reply).value().take());
  tail_ = "}";
}

std::string BridgeReply::text() const {
  std::string out;
  out.reserve(size());
  for (std::string_view piece : pieces()) out += piece;
  return out;
}

std::string BridgeReply::parse_plan() const {
  if (reply_policy::reply_way(size()) != reply_policy::ReplyWay::kPlanned) return {};
  // The value follows the head directly, so its offsets count from 6, the length of {"ok":.
  return shell::parse_plan(value_.view(), head_.size());
}

}  // namespace tavix::shell
