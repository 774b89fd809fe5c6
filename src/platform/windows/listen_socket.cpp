// asio brings in winsock2.h, and windows.h after it, in the order Winsock needs.
#include "platform/listen_socket.h"

namespace tavix::platform {

namespace {

void not_inherited(SOCKET socket) {
  (void)::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

void keep_from_children(asio::ip::tcp::socket& socket) { not_inherited(socket.native_handle()); }

void keep_from_children(asio::ip::tcp::acceptor& acceptor) {
  not_inherited(acceptor.native_handle());
}

}  // namespace tavix::platform
