#include "shell/bridge/reply_json.h"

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

}  // namespace tavix::shell
