#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <mutex>
#include <vector>

#include "net/http_client.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// The HTTP client of one daemon, shared by every caller that talks to it: any number of
// requests may run at once, each on a pooled connection of its own and each bounded by its
// own `timeout`.
class DaemonClient {
 public:
  DaemonClient() = default;
  DaemonClient(const DaemonClient&) = delete;
  DaemonClient& operator=(const DaemonClient&) = delete;

  // Sends `request` from the blocking pool; `request` must live until the outcome is there.
  asio::awaitable<Result<net::HttpReply>> send(Runtime& runtime, const net::HttpRequest& request);

 private:
  std::unique_ptr<net::HttpClient> take_idle();
  void give_back(std::unique_ptr<net::HttpClient> client);

  // Guards idle_: the handles not in use, kept for their open connections.
  std::mutex mutex_;
  std::vector<std::unique_ptr<net::HttpClient>> idle_;
};

}  // namespace tavix::slskd
