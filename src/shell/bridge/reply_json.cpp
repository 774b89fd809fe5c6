#include "shell/bridge/reply_json.h"

namespace tavix::shell {

std::string bridge_reply_json(const CommandReply& reply) {
  nlohmann::ordered_json wrapped = nlohmann::ordered_json::object();
  if (reply) {
    wrapped["ok"] = *reply;
  } else {
    wrapped["error"] = reply.error();
  }
  return wrapped.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavix::shell
