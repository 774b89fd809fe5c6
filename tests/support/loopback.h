#pragma once

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <system_error>

namespace tavix::testing {

// A loopback port that was free a moment ago.
inline std::uint16_t free_port() {
  asio::io_context io;
  const asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0},
                                         /*reuse_addr=*/false);
  return acceptor.local_endpoint().port();
}

// Whether something accepts connections on 127.0.0.1:`port`.
inline bool is_listening(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  std::error_code error;
  socket.connect({asio::ip::address_v4::loopback(), port}, error);
  return !error;
}

}  // namespace tavix::testing
