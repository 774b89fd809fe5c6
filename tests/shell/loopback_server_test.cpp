/*
 * Drives a LoopbackServer over real TCP sockets to check its timeouts, its limit on connections
 * per peer and its token check. start() builds the server with the limits under test and reads the
 * port and token out of page_url(), so it has to run before request_head() or fetch(), which use
 * both. The tests then open connections from chosen 127.x.x.x addresses, leave them silent, slow
 * or unauthorised, and watch through read_until_closed() whether the server closes them. Fetches
 * with a token show that others are still answered meanwhile.
 */
#include "shell/loopback/loopback_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"
#include "shell/application.h"
#include "shell/bridge/bridge_router.h"
#include "shell/bridge/event_hub.h"
#include "support/temp_dir.h"

namespace tavix::shell {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A client socket on 127.0.0.1:`port` whose own address is `source` (any of 127.0.0.0/8), so a
// test can be several peers.
FileDescriptor connect_from(const std::string& source, int port) {
  FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  // The bind has to come before the connect, since it fixes the source address the server sees.
  // The local port stays zero from the initialiser, so the system picks a free one.
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      ::connect(socket.get(), reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
    ADD_FAILURE() << "could not connect from " << source;
    return {};
  }
  return socket;
}

void send_text(const FileDescriptor& socket, std::string_view text) {
  ::send(socket.get(), text.data(), text.size(), MSG_NOSIGNAL);
}

// Reads until the server closes the connection or `deadline` passes; answers whether it closed.
bool read_until_closed(const FileDescriptor& socket, Clock::time_point deadline,
                       std::string* received = nullptr) {
  char buffer[4096];
  for (;;) {
    // The cast drops fractions, so less than one millisecond left counts as the deadline having
    // passed, and poll gets a timeout above zero.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= 0ms) return false;
    pollfd watched{socket.get(), POLLIN, 0};
    // A timeout and an interrupted poll both go back to the top, where the deadline decides.
    if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t count = ::recv(socket.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
    // Zero is an orderly close and a negative count an error such as a reset; both count as
    // closed.
    if (count <= 0) return true;
    if (received != nullptr) received->append(buffer, static_cast<std::size_t>(count));
  }
}

class LoopbackServerTest : public ::testing::Test {
 protected:
  void start(ConnectionLimits limits) {
    server_.emplace(router_, events_, std::span<const EmbeddedAsset>{}, nullptr, limits);
    ASSERT_TRUE(server_->start().ok());
    const std::string url = server_->page_url();
    const auto port_start = url.find(':', 7) + 1;
    port_ = std::stoi(url.substr(port_start, url.find('/', port_start) - port_start));
    // Takes all that follows "token=", so the token has to be the last thing in the URL.
    token_ = url.substr(url.find("token=") + 6);
  }

  std::string request_head(const std::string& method, const std::string& path,
                           const std::string& extra_headers = "") const {
    const std::string authority = "127.0.0.1:" + std::to_string(port_);
    // A path that has a query already gets the token appended to it: "/__tavix/events?page=p1"
    // becomes "/__tavix/events?page=p1&token=...". Entries in `extra_headers` must bring their own
    // "\r\n", because the blank line that ends the head follows them directly.
    const char* separator = path.find('?') == std::string::npos ? "?" : "&";
    return method + " " + path + separator + "token=" + token_ + " HTTP/1.1\r\nHost: " + authority +
           "\r\nOrigin: http://" + authority + "\r\n" + extra_headers + "\r\n";
  }

  // A whole request from `source` and its reply, or what arrived of it within `bound`.
  std::string fetch(const std::string& source, std::chrono::milliseconds bound) const {
    FileDescriptor socket = connect_from(source, port_);
    // "Connection: close" asks the server to end the connection after the reply; without it the
    // read would go on until an idle timeout or `bound`.
    send_text(socket, request_head("GET", "/__tavix/bridge.js", "Connection: close\r\n"));
    std::string reply;
    read_until_closed(socket, Clock::now() + bound, &reply);
    return reply;
  }

  // The order matters: the data home is set before application_ is built, and members are
  // destroyed in reverse, so the server goes before the router, application and event hub it was
  // given.
  testing::ScopedDataHome home_;
  EventHub events_;
  Application application_{events_, std::make_shared<NoFolderDialog>()};
  BridgeRouter router_{application_.app(), application_.dispatcher(), events_,
                       [](std::string_view) { return Status{}; }};
  std::optional<LoopbackServer> server_;
  int port_ = 0;
  std::string token_;
};

// Sends one more byte to each socket every second until stopped.
class Dripper {
 public:
  // The sockets are held by pointer, so they must stay in place and outlive this object.
  explicit Dripper(std::vector<const FileDescriptor*> sockets)
      : thread_([this, sockets = std::move(sockets)](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          while (!stop.stop_requested()) {
            for (const FileDescriptor* socket : sockets) send_text(*socket, "x");
            // The predicate is always false, so the wait ends after a second or as soon as a stop
            // is requested. That keeps the destructor from waiting out the second.
            woken_.wait_for(lock, stop, 1s, [] { return false; });
          }
        }) {}

 private:
  std::mutex mutex_;
  std::condition_variable_any woken_;
  // Declared last so that the mutex and condition exist before the thread starts; on destruction
  // it is stopped and joined before they go.
  std::jthread thread_;
};

TEST_F(LoopbackServerTest, SlowClientsHoldNoWorkerAndAreClosedWhileOthersAreAnswered) {
  start({.request_timeout = 2s, .idle_timeout = 2s});
  enum class Kind { silent, slow_head, slow_body, idle_after_reply };
  const Kind kinds[] = {Kind::silent, Kind::slow_head, Kind::slow_body, Kind::idle_after_reply};
  struct Slow {
    Kind kind;
    FileDescriptor socket;
  };
  std::vector<Slow> slow;
  std::vector<const FileDescriptor*> dripped;
  // Far more than the server has workers, spread over peers that each stay within their share.
  for (int i = 0; i < 200; ++i) {
    const Kind kind = kinds[i % 4];
    slow.push_back({kind, connect_from("127.0.0." + std::to_string(2 + i % 8), port_)});
    const FileDescriptor& socket = slow.back().socket;
    // The blank line that would end the head is left out, and the dripped "x" bytes never supply
    // it.
    if (kind == Kind::slow_head) send_text(socket, "GET /?token=" + token_ + " HTTP/1.1\r\n");
    if (kind == Kind::slow_body) {
      // At one byte a second the promised 1000 bytes would take over a quarter of an hour, far
      // past the request timeout.
      send_text(socket, request_head("POST", "/__tavix/invoke", "Content-Length: 1000\r\n"));
    }
    if (kind == Kind::idle_after_reply) {
      send_text(socket, request_head("GET", "/__tavix/bridge.js"));
    }
  }
  // Pointers are taken only once `slow` has stopped growing, since push_back may move its
  // elements.
  for (Slow& one : slow) {
    if (one.kind == Kind::slow_head || one.kind == Kind::slow_body) dripped.push_back(&one.socket);
  }
  Dripper dripper(dripped);

  EXPECT_TRUE(fetch("127.0.0.1", 20s).starts_with("HTTP/1.1 200 "));
  // One deadline shared by all connections, so the whole loop is bounded by 30 s rather than 30 s
  // for each.
  const auto deadline = Clock::now() + 30s;
  for (const Slow& one : slow) {
    EXPECT_TRUE(read_until_closed(one.socket, deadline))
        << "a connection of kind " << static_cast<int>(one.kind) << " is still open";
  }
}

TEST_F(LoopbackServerTest, APeerPastItsShareIsClosedAndOtherPeersAreNotHeldUp) {
  start({.idle_timeout = 60s, .connections_per_peer = 4});
  std::vector<FileDescriptor> sockets;
  for (int i = 0; i < 6; ++i) sockets.push_back(connect_from("127.0.0.2", port_));
  int closed = 0;
  for (const FileDescriptor& socket : sockets) {
    // Connections still open use up their 500 ms, so four of them take about two seconds. The idle
    // timeout of 60 s is too long to be what closes the other two.
    closed += read_until_closed(socket, Clock::now() + 500ms) ? 1 : 0;
  }
  EXPECT_EQ(closed, 2);
  EXPECT_TRUE(fetch("127.0.0.1", 20s).starts_with("HTTP/1.1 200 "));
  // A closed connection gives its slot back.
  sockets.clear();
  EXPECT_TRUE(fetch("127.0.0.2", 20s).starts_with("HTTP/1.1 200 "));
}

// Every program on the machine connects from 127.0.0.1, as the page does.
TEST_F(LoopbackServerTest, StrangersNeverHoldThePagesConnectionsAndAreClosedSoon) {
  start({.idle_timeout = 60s, .stranger_timeout = 1s, .connections_per_peer = 4});
  std::vector<FileDescriptor> silent;
  // Ten silent connections are well past the share of four, and they come from the very address
  // the page uses.
  for (int i = 0; i < 10; ++i) silent.push_back(connect_from("127.0.0.1", port_));
  FileDescriptor without_token = connect_from("127.0.0.1", port_);
  send_text(without_token, "GET /__tavix/bridge.js HTTP/1.1\r\nHost: 127.0.0.1:" +
                               std::to_string(port_) + "\r\n\r\n");

  // The page's requests, each on a connection of its own, while the strangers' are open.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(fetch("127.0.0.1", 20s).starts_with("HTTP/1.1 200 ")) << "request " << i;
  }
  std::string refused;
  EXPECT_TRUE(read_until_closed(without_token, Clock::now() + 10s, &refused));
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 403 ")) << refused;
  // The idle timeout of 60 s lies beyond this deadline, so it cannot account for these closes.
  const auto deadline = Clock::now() + 10s;
  for (const FileDescriptor& socket : silent) {
    EXPECT_TRUE(read_until_closed(socket, deadline)) << "a stranger's connection is still open";
  }
}

TEST_F(LoopbackServerTest, AnEventStreamOutlivesTheTimeouts) {
  start({.request_timeout = 500ms, .idle_timeout = 500ms});
  FileDescriptor stream = connect_from("127.0.0.1", port_);
  // No "Connection: close" here, as the stream is meant to stay open.
  send_text(stream, request_head("GET", "/__tavix/events?page=p1"));
  std::string received;
  // Pings come every second; the stream stays open well past both timeouts.
  EXPECT_FALSE(read_until_closed(stream, Clock::now() + 2500ms, &received));
  // The read above ended at its deadline, so `received` holds the reply head and the events of
  // those 2.5 s.
  EXPECT_TRUE(received.starts_with("HTTP/1.1 200 ")) << received;
  EXPECT_NE(received.find(": ping"), std::string::npos) << received;
}

}  // namespace
}  // namespace tavix::shell
