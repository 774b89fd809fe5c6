/*
 * Runs SignInListener on a real loopback port and plays the browser against it over plain sockets.
 * unused_port picks the port, the listener binds it, and browse sends one request and collects the
 * page. Requests are answered while wait_for_code runs, so the exchange test keeps that blocking
 * call on a second thread. Port ownership and the deadline are tested without any request.
 */
#include "account/sign_in_listener.h"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <future>

namespace tavix::account {
namespace {

using namespace std::chrono_literals;
using asio::ip::tcp;

const tcp::endpoint kLoopbackAnyPort(asio::ip::address_v4::loopback(), 0);

// A loopback port that nobody listened on a moment ago.
std::uint16_t unused_port() {
  asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor closes as the function returns, so the
  // number is free again but not reserved for the caller.
  tcp::acceptor probe(io, kLoopbackAnyPort);
  return probe.local_endpoint().port();
}

// Sends `request` as a browser would and returns all that comes back.
std::string browse(std::uint16_t port, const std::string& request) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  asio::write(socket, asio::buffer(request));
  std::string reply;
  asio::error_code end;
  // Reads until the server closes the connection. The end of the stream lands in `end` instead of
  // being thrown, so the text read so far is kept.
  asio::read(socket, asio::dynamic_buffer(reply), end);
  return reply;
}

TEST(SignInListenerTest, APortInUseRefusesTheListenerAndAClosedListenerFreesIt) {
  const std::uint16_t port = unused_port();
  {
    auto listener = SignInListener::open(port);
    ASSERT_TRUE(listener.ok()) << listener.error();
    EXPECT_FALSE(SignInListener::open(port).ok()) << "a second listener on a live port";
    asio::io_context io;
    // Opened without binding, so that the bind below reports its failure through `error` rather
    // than by throwing.
    tcp::acceptor other(io, tcp::v4());
    asio::error_code error;
    other.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    EXPECT_TRUE(error) << "a plain socket must not take the listener's port either";
  }
  EXPECT_TRUE(SignInListener::open(port).ok()) << "the closed listener let go of its port";

  asio::io_context io;
  tcp::acceptor someone_else(io, tcp::endpoint(asio::ip::address_v4::loopback(), port));
  EXPECT_FALSE(SignInListener::open(port).ok()) << "another program's listener keeps its port";
}

TEST(SignInListenerTest, TheRedirectWithItsStateGivesTheCodeAndOthersGetANeutralPage) {
  const std::uint16_t port = unused_port();
  auto listener = SignInListener::open(port);
  ASSERT_TRUE(listener.ok()) << listener.error();
  auto code = std::async(std::launch::async, [&] {
    return listener->wait_for_code("s1", std::chrono::steady_clock::now() + 10s);
  });
  // State s2 is not the awaited s1, so this request gets its page while the wait goes on for the
  // next one.
  const std::string other = browse(port, "GET /callback?code=no&state=s2 HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(other.starts_with("HTTP/1.1 200 OK\r\n")) << other;
  EXPECT_NE(other.find("Login não concluído"), std::string::npos) << other;
  const std::string ours = browse(port, "GET /callback?code=abc&state=s1 HTTP/1.1\r\n\r\n");
  EXPECT_NE(ours.find("Login concluído"), std::string::npos) << ours;
  auto result = code.get();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "abc");
}

TEST(SignInListenerTest, TheDeadlineEndsAWaitThatNobodyAnswers) {
  auto listener = SignInListener::open(unused_port());
  ASSERT_TRUE(listener.ok()) << listener.error();
  const auto started = std::chrono::steady_clock::now();
  auto result = listener->wait_for_code("s1", started + 200ms);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Tempo esgotado esperando o login no navegador.");
  // 5 s leaves a slow machine ample room over the 200 ms deadline.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace tavix::account
