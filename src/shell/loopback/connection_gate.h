#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"
#include "base/result.h"
#include "shell/loopback/peer_slots.h"

namespace tavix::shell {

// How long a loopback client may take, and how much it may hold.
struct ConnectionLimits {
  // A request's head and body must arrive within this time of its first byte.
  std::chrono::milliseconds request_timeout{5000};
  // A connection with no request begun is closed after this long: a new one, or one kept
  // alive after its reply.
  std::chrono::milliseconds idle_timeout{5000};
  // Each write of a reply waits this long at most for the client to take bytes.
  std::chrono::milliseconds write_timeout{5000};
  // A connection that has not shown this run's token in a request head is a stranger's: it is
  // closed after this long, and strangers have a share of their own, so any other program on
  // the machine (all are 127.0.0.1) can never hold the page's connections.
  std::chrono::milliseconds stranger_timeout{2000};
  // A page keeps its event stream and a few requests open; a browser opens six per host.
  // Strangers may hold as many, the oldest closed to make room for a new one.
  std::size_t connections_per_peer = 32;
  std::size_t max_head_bytes = 64 * 1024;
};

// An accepted connection between requests: its socket, the bytes received and not yet read,
// and the slot it holds among its peer's connections.
struct LoopbackConnection {
  FileDescriptor socket;
  std::optional<PeerSlot> slot;
  std::string peer;
  // Whether a request head on it showed this run's token; until then it holds a stranger's slot.
  bool shown_token = false;
  std::string received;
  // How far `received` is known to hold no end of a head.
  std::size_t scanned = 0;
  // While nothing is received: when the connection was accepted or its last reply sent.
  // Then: when its request's first bytes arrived.
  std::chrono::steady_clock::time_point waiting_since;
  std::size_t requests_served = 0;
};

// Accepts connections on 127.0.0.1 and waits, on one thread for all of them, until a request
// head has arrived whole; only then is the connection handed on. A connection whose request
// is slower than the limits, or whose peer has its share open already, is closed.
class ConnectionGate {
 public:
  // Called on the gate's thread with a connection whose `received` starts with a whole head.
  using RequestArrived = std::function<void(std::unique_ptr<LoopbackConnection>)>;
  // Whether a whole request head shows this run's token.
  using ShowsToken = std::function<bool(std::string_view head)>;

  ConnectionGate(ConnectionLimits limits, ShowsToken shows_token, RequestArrived arrived);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Listens on a random port of 127.0.0.1 and starts the thread; answers the port.
  Result<int> start();
  // Takes a connection back after a reply, to wait for its next request.
  void give_back(std::unique_ptr<LoopbackConnection> connection);
  // Closes the listening socket and every connection waiting here; later ones given back are
  // closed at once.
  void stop();

  const ConnectionLimits& limits() const { return limits_; }
  int listening_socket() const { return listener_.get(); }

 private:
  void run();
  void accept_all();
  // Reads what arrived; false when the connection is to be dropped.
  bool receive(LoopbackConnection& connection);
  // Hands on or refuses a connection whose bytes hold a head; false while it still waits.
  bool settle(std::unique_ptr<LoopbackConnection>& connection);
  // Moves a connection whose head showed the token to its peer's share; false when that share
  // is full.
  bool admit(LoopbackConnection& connection);
  // Closes the stranger's connection of `peer` that has waited longest, to make room.
  void drop_oldest_stranger(const std::string& peer);
  std::chrono::steady_clock::time_point deadline(const LoopbackConnection& connection) const;
  void wake();

  const ConnectionLimits limits_;
  const ShowsToken shows_token_;
  const RequestArrived arrived_;
  std::shared_ptr<PeerSlots> peer_slots_;
  std::shared_ptr<PeerSlots> stranger_slots_;
  FileDescriptor listener_;
  FileDescriptor wakeup_;
  std::thread thread_;
  // Accepting waits after the process ran out of descriptors, rather than spin.
  std::chrono::steady_clock::time_point accept_paused_until_;
  // Owned by the gate's thread.
  std::vector<std::unique_ptr<LoopbackConnection>> waiting_;
  // Guards what other threads hand to the gate's thread.
  std::mutex mutex_;
  std::vector<std::unique_ptr<LoopbackConnection>> given_back_;
  bool stopped_ = false;
};

}  // namespace tavix::shell
