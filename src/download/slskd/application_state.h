#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tavix::slskd {

// What the daemon's application-state reply ("/api/v0/application") says of its connection to
// the Soulseek server. A flag is true only when "server"/its key is the JSON literal true: a
// missing member, a "server" that is no object or a value of another type read as false.
struct ServerState {
  bool is_connected = false;      // "isConnected"
  bool is_connecting = false;     // "isConnecting"
  bool is_logged_in = false;      // "isLoggedIn"
  bool is_logging_in = false;     // "isLoggingIn"
  bool is_transitioning = false;  // "isTransitioning"
};

// Never fails: a reply of another shape reads as all false.
ServerState read_server_state(const nlohmann::json& application);

// The daemon is not on the network and not on its way there.
bool is_disconnected(const ServerState& server);

}  // namespace tavix::slskd
