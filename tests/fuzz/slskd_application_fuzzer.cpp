// Feeds arbitrary bodies to the reader of the daemon's application state, as the login wait and
// the connection test read it. It may not crash or read out of bounds, and each flag it gives
// is set exactly when the reply's "server" holds the literal true under that key.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "download/slskd/application_state.h"

namespace {

bool literal_true(const nlohmann::json& reply, const char* key) {
  if (!reply.is_object() || !reply.contains("server")) return false;
  const nlohmann::json& server = reply["server"];
  return server.is_object() && server.contains(key) && server[key] == true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavix::slskd;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return 0;
  const ServerState server = read_server_state(reply);
  if (server.is_connected != literal_true(reply, "isConnected") ||
      server.is_connecting != literal_true(reply, "isConnecting") ||
      server.is_logged_in != literal_true(reply, "isLoggedIn") ||
      server.is_logging_in != literal_true(reply, "isLoggingIn") ||
      server.is_transitioning != literal_true(reply, "isTransitioning")) {
    __builtin_trap();
  }
  static_cast<void>(is_disconnected(server));
  return 0;
}
