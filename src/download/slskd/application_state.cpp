/*
 * Reduces the daemon's application-state JSON to five plain flags and judges from those flags
 * alone whether the connection is down.
 */
#include "download/slskd/application_state.h"

#include <nlohmann/json.hpp>

#include "download/slskd/json_values.h"

namespace tavix::slskd {

ServerState read_server_state(const nlohmann::json& application) {
  ServerState state;
  const nlohmann::json* server = member(application, "server");
  // Without a "server" member every flag keeps its default false, which is_disconnected then
  // reports as disconnected.
  if (server == nullptr) return state;
  state.is_connected = bool_member(*server, "isConnected").value_or(false);
  state.is_connecting = bool_member(*server, "isConnecting").value_or(false);
  state.is_logged_in = bool_member(*server, "isLoggedIn").value_or(false);
  state.is_logging_in = bool_member(*server, "isLoggingIn").value_or(false);
  state.is_transitioning = bool_member(*server, "isTransitioning").value_or(false);
  return state;
}

// is_logged_in is not consulted, and any one of the four other flags is enough to answer false.
bool is_disconnected(const ServerState& server) {
  return !server.is_connected && !server.is_connecting && !server.is_logging_in &&
         !server.is_transitioning;
}

}  // namespace tavix::slskd
