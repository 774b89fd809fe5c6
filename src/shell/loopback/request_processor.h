#pragma once

#include <httplib.h>

namespace tavix::shell {

// The HTTP library's routes, its reading of a request and its writing of the reply, on a
// stream given to it: the connections themselves are the loopback server's.
class RequestProcessor final : public httplib::Server {
 public:
  // Reads one request from `stream` and answers it; false when the connection cannot go on.
  // `last_request` asks the client to close; `connection_closed` tells that it asked so.
  bool process(httplib::Stream& stream, bool last_request, bool& connection_closed) {
    return process_request(stream, last_request, connection_closed, nullptr);
  }
  // The library cuts replies short while it holds no listening socket.
  void set_listening(int listener) { svr_sock_ = listener; }
  void set_stopped() { svr_sock_ = INVALID_SOCKET; }
};

}  // namespace tavix::shell
