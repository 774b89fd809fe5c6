#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/socket_base.hpp>

namespace tavix::platform {

// The option a listening socket sets so that a port whose old connections linger in TIME_WAIT
// can be bound at once, while a port that another socket listens on stays taken.
#ifdef _WIN32
// Windows' SO_REUSEADDR would let a second socket bind a port that is live.
using ListenPortOption = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
#else
using ListenPortOption = asio::socket_base::reuse_address;
#endif

// Keeps an open socket from the children this process starts later, which would otherwise hold
// its port after we close it. Best effort: a child started while the socket opens may still
// get it.
void keep_from_children(asio::ip::tcp::socket& socket);
void keep_from_children(asio::ip::tcp::acceptor& acceptor);

}  // namespace tavix::platform
