#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/socket_base.hpp>
#include <thread>

#include "download/slskd/slskd_readiness.h"
#include "lib/runtime/runtime.h"

namespace tavix::slskd {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

std::string port_taken_text(std::uint16_t port) {
  return "A porta " + std::to_string(port) +
         " já está em uso por outro programa. Feche o que estiver usando essa porta ou escolha "
         "outra em Configurações avançadas.";
}

const tcp::endpoint kLoopback(asio::ip::address_v4::loopback(), 0);

// A listener on a port the system picks, with or without the address reuse that servers set
// (on Linux a connection's TIME_WAIT yields a bind only to a socket whose old one had it too).
tcp::acceptor listen_anywhere(asio::io_context& io, bool reuse_address) {
  tcp::acceptor acceptor(io, kLoopback.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(reuse_address));
  acceptor.bind(kLoopback);
  acceptor.listen(4);
  return acceptor;
}

class PortCheckTest : public ::testing::Test {
 protected:
  Status check(const std::string& host, std::uint16_t port) {
    return runtime_.block_on(ensure_port_available(runtime_, host, port));
  }
  Runtime runtime_;
  asio::io_context io_;
};

TEST_F(PortCheckTest, LiveListenerIsReportedWithThePort) {
  // Once plainly, once with the address reuse a server sets, which must not open the port up.
  for (const bool listener_reuses : {false, true}) {
    tcp::acceptor listener(io_, kLoopback.protocol());
    listener.set_option(asio::socket_base::reuse_address(listener_reuses));
    listener.bind(kLoopback);
    listener.listen(4);
    const std::uint16_t port = listener.local_endpoint().port();
    EXPECT_EQ(check("127.0.0.1", port).error(), port_taken_text(port)) << listener_reuses;
  }
}

// What a daemon killed with the app leaves: its connections in TIME_WAIT, nobody listening.
TEST_F(PortCheckTest, TimeWaitOfAStoppedServerIsNotInUse) {
  for (const bool server_reused : {true, false}) {
    std::uint16_t port = 0;
    {
      tcp::acceptor listener = listen_anywhere(io_, server_reused);
      port = listener.local_endpoint().port();
      tcp::socket client(io_);
      client.connect(listener.local_endpoint());
      tcp::socket accepted = listener.accept();
      // The server side closes first, so its end of the connection lingers in TIME_WAIT.
      accepted.close();
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(check("127.0.0.1", port).ok()) << server_reused;
  }
}

TEST_F(PortCheckTest, OtherFailuresPass) {
  EXPECT_TRUE(check("host-que-nao-existe.invalid", 5030).ok());
  EXPECT_TRUE(check("192.0.2.1", 5030).ok()) << "an address this machine does not have";
}

}  // namespace
}  // namespace tavix::slskd
