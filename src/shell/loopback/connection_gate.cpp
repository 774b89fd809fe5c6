/*
 * Runs a poll loop on one thread that holds accepted connections until a whole request head has
 * arrived, then passes their ownership to a callback. accept_all() puts a new connection into
 * waiting_ with a stranger's slot, receive() appends its bytes, and settle() scans them and hands
 * the connection on, refuses it or lets it wait. Other threads return a connection through
 * give_back(), which queues it under the mutex and wakes the poll through an eventfd. stop() joins
 * the thread, so the callback, which runs on that thread, must not call it.
 */
#include "shell/loopback/connection_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "shell/loopback/request_head.h"

namespace tavix::shell {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReceiveChunkBytes = 16 * 1024;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr std::string_view kHeadTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: "
    "close\r\n\r\n";

std::string peer_address(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) != nullptr ? text : "";
}

// Rounds up, so that poll() does not wake just short of a deadline and spin: 0.4 ms left gives 1.
// A past deadline gives 0.
int milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

// The two shares are separate and equal: by default a peer may hold 32 strangers' connections
// beside 32 that showed the token.
ConnectionGate::ConnectionGate(ConnectionLimits limits, ShowsToken shows_token,
                               RequestArrived arrived)
    : limits_(limits),
      shows_token_(std::move(shows_token)),
      arrived_(std::move(arrived)),
      peer_slots_(std::make_shared<PeerSlots>(limits.connections_per_peer)),
      stranger_slots_(std::make_shared<PeerSlots>(limits.connections_per_peer)) {}

ConnectionGate::~ConnectionGate() { stop(); }

Result<int> ConnectionGate::start() {
  listener_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  wakeup_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!listener_.is_open() || !wakeup_.is_open()) return make_error("could not open a socket");
  const int reuse = 1;
  ::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname() then writes back into `address`.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(listener_.get(), generic, sizeof(address)) != 0 ||
      ::listen(listener_.get(), SOMAXCONN) != 0 ||
      ::getsockname(listener_.get(), generic, &length) != 0) {
    return make_error("could not listen on 127.0.0.1");
  }
  // Started last, so the thread finds its descriptors open and a failure above leaves nothing to
  // join.
  thread_ = std::thread([this] { run(); });
  return static_cast<int>(ntohs(address.sin_port));
}

void ConnectionGate::stop() {
  // Declared outside the lock's scope, so these connections are closed without holding the mutex.
  std::vector<std::unique_ptr<LoopbackConnection>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(given_back_);
  }
  if (thread_.joinable()) {
    wake();
    thread_.join();
  }
  // Closed after the join, since the thread polls it. The eventfd stays open: a give_back() that
  // passed its check before the stop may still write to it.
  listener_.close();
}

void ConnectionGate::give_back(std::unique_ptr<LoopbackConnection> connection) {
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the push, so nothing is queued after stop() has emptied the
    // queue.
    if (stopped_) return;
    given_back_.push_back(std::move(connection));
  }
  wake();
}

void ConnectionGate::wake() {
  // The eventfd adds writes up and stays readable until read, so a wake sent before the thread
  // polls is not lost.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wakeup_.get(), &one, sizeof(one));
}

Clock::time_point ConnectionGate::deadline(const LoopbackConnection& connection) const {
  if (!connection.shown_token) {
    return connection.waiting_since +
           std::min({limits_.stranger_timeout, limits_.idle_timeout, limits_.request_timeout});
  }
  return connection.waiting_since +
         (connection.received.empty() ? limits_.idle_timeout : limits_.request_timeout);
}

// Searches the whole list, as receive() renews waiting_since and the list is not in order of age.
// Connections already handed on are not in it, so there may be none to drop; accept_all() then
// closes the new one.
void ConnectionGate::drop_oldest_stranger(const std::string& peer) {
  auto oldest = waiting_.end();
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    const LoopbackConnection& connection = **it;
    if (connection.shown_token || connection.peer != peer) continue;
    if (oldest == waiting_.end() || connection.waiting_since < (*oldest)->waiting_since) {
      oldest = it;
    }
  }
  if (oldest != waiting_.end()) waiting_.erase(oldest);
}

bool ConnectionGate::admit(LoopbackConnection& connection) {
  // Taken before the stranger's slot is given up, so a refusal leaves the connection as it was.
  std::optional<PeerSlot> slot = peer_slots_->take(connection.peer);
  if (!slot) return false;
  connection.slot.emplace(std::move(*slot));  // gives the stranger's slot back
  connection.shown_token = true;
  return true;
}

void ConnectionGate::accept_all() {
  for (;;) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    FileDescriptor socket(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length,
                                    SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket.is_open()) {
      // Here the listener can stay readable, and polling it at once would spin. Other errors just
      // end the round, and poll() reports the listener again if more connections are queued.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        accept_paused_until_ = Clock::now() + kAcceptPause;
      }
      return;
    }
    // Every new connection is a stranger's until its request shows the token.
    std::string peer = peer_address(address);
    std::optional<PeerSlot> slot = stranger_slots_->take(peer);
    if (!slot) {
      drop_oldest_stranger(peer);
      if (auto freed = stranger_slots_->take(peer)) slot.emplace(std::move(*freed));
    }
    if (!slot) continue;
    auto connection = std::make_unique<LoopbackConnection>();
    connection->socket = std::move(socket);
    connection->slot.emplace(std::move(*slot));
    connection->peer = std::move(peer);
    connection->waiting_since = Clock::now();
    waiting_.push_back(std::move(connection));
  }
}

bool ConnectionGate::receive(LoopbackConnection& connection) {
  // The buffer grows by a chunk and is trimmed to what came: with 100 bytes held and 40 read, its
  // size goes 100, 16484, 140.
  const std::size_t before = connection.received.size();
  connection.received.resize(before + kReceiveChunkBytes);
  const ssize_t count = ::recv(connection.socket.get(), connection.received.data() + before,
                               kReceiveChunkBytes, MSG_DONTWAIT);
  connection.received.resize(before + (count > 0 ? static_cast<std::size_t>(count) : 0));
  // Zero means the client closed its sending side; a read that would block or was interrupted
  // keeps the connection.
  if (count == 0) return false;
  if (count < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  // Later bytes do not renew the time, so a client sending one byte at a time still runs into the
  // limit.
  if (before == 0) connection.waiting_since = Clock::now();
  return true;
}

// After true `connection` is null, whether handed on or closed, and must not be used.
bool ConnectionGate::settle(std::unique_ptr<LoopbackConnection>& connection) {
  const RequestHeadScan scan =
      scan_request_head(connection->received, connection->scanned, limits_.max_head_bytes);
  switch (scan.state) {
    case RequestHeadScan::State::incomplete:
      connection->scanned = scan.length;
      return false;
    // A head without the token is handed on too, still holding its stranger's slot; admit() is
    // tried only for a head that first shows it.
    case RequestHeadScan::State::complete:
      // Past its share the peer's connection is closed unanswered.
      if (!connection->shown_token &&
          shows_token_(std::string_view(connection->received).substr(0, scan.length)) &&
          !admit(*connection)) {
        connection.reset();
        return true;
      }
      arrived_(std::move(connection));
      return true;
    // Sent in one attempt without waiting, because this thread serves all the waiting connections.
    case RequestHeadScan::State::too_large:
      ::send(connection->socket.get(), kHeadTooLarge.data(), kHeadTooLarge.size(),
             MSG_DONTWAIT | MSG_NOSIGNAL);
      connection.reset();
      return true;
  }
  return true;
}

void ConnectionGate::run() {
  std::vector<pollfd> watched;
  for (;;) {
    std::vector<std::unique_ptr<LoopbackConnection>> returned;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) break;
      // Swapped out so that settle() runs unlocked: its callback may call give_back(), which takes
      // this mutex.
      returned.swap(given_back_);
    }
    for (auto& connection : returned) {
      // The old scan position belonged to the request already served.
      connection->scanned = 0;
      connection->waiting_since = Clock::now();
      // A client may have sent its next request before the reply.
      if (connection->received.empty() || !settle(connection)) {
        waiting_.push_back(std::move(connection));
      }
    }

    const auto now = Clock::now();
    // Expired connections go first, or their past deadlines would make poll() return at once.
    std::erase_if(waiting_, [&](const auto& connection) { return deadline(*connection) <= now; });
    auto next_deadline = now + std::chrono::minutes(1);
    for (const auto& connection : waiting_) {
      next_deadline = std::min(next_deadline, deadline(*connection));
    }
    const bool accepting = accept_paused_until_ <= now;
    if (!accepting) next_deadline = std::min(next_deadline, accept_paused_until_);

    watched.clear();
    watched.push_back({wakeup_.get(), POLLIN, 0});
    // poll() skips a negative descriptor, so the entry keeps its place during a pause and
    // waiting_[i] stays at watched[i + 2].
    watched.push_back({accepting ? listener_.get() : -1, POLLIN, 0});
    for (const auto& connection : waiting_) {
      watched.push_back({connection->socket.get(), POLLIN, 0});
    }
    const int ready =
        ::poll(watched.data(), watched.size(), milliseconds_until(next_deadline, now));
    if (ready < 0) continue;

    if (watched[0].revents != 0) {
      // Reading resets the counter; otherwise the next poll() would return at once.
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wakeup_.get(), &count, sizeof(count));
    }
    // Finished connections only become null here, as erasing them would shift the indexes.
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
      if (watched[i + 2].revents == 0) continue;
      auto& connection = waiting_[i];
      if (!receive(*connection)) {
        connection.reset();
      } else {
        settle(connection);
      }
    }
    // Nulls must go before accept_all(), whose search for the oldest stranger dereferences the
    // entries.
    std::erase(waiting_, nullptr);
    if (watched[1].revents != 0) accept_all();
  }
  waiting_.clear();
}

}  // namespace tavix::shell
