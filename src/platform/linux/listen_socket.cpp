/*
 * Marks sockets close-on-exec, so that programs started later do not inherit them and keep a port
 * or connection open.
 */
#include "platform/listen_socket.h"

#include <fcntl.h>

namespace tavix::platform {

namespace {

void close_on_exec(int fd) {
  // The present flags are read first so that setting one keeps the others.
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) (void)::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace

void keep_from_children(asio::ip::tcp::socket& socket) { close_on_exec(socket.native_handle()); }

void keep_from_children(asio::ip::tcp::acceptor& acceptor) {
  close_on_exec(acceptor.native_handle());
}

}  // namespace tavix::platform
