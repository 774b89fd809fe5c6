/*
 * Carries a request and its reply over a connected socket, bounding its waits with poll(). Reads
 * first use up the bytes received before the stream was made, then refill the same buffer from the
 * socket. They share one deadline, while each write gets a fresh timeout. take_unread() finally
 * yields what was received past the request, so that a next request sent early is not lost.
 */
#include "shell/loopback/connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavix::shell {

namespace {

constexpr std::size_t kReadChunkBytes = 16 * 1024;

enum class End { remote, local };

// Leaves `ip` and `port` untouched when the lookup fails or the address is not IPv4.
void ip_and_port(int socket, End end, std::string& ip, int& port) {
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const int read = end == End::remote ? ::getpeername(socket, generic, &length)
                                      : ::getsockname(socket, generic, &length);
  if (read != 0 || address.sin_family != AF_INET) {
    return;
  }
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) != nullptr) ip = text;
  port = ntohs(address.sin_port);
}

}  // namespace

ConnectionStream::ConnectionStream(int socket, std::string received,
                                   Clock::time_point read_deadline,
                                   std::chrono::milliseconds write_timeout)
    : socket_(socket),
      buffer_(std::move(received)),
      read_deadline_(read_deadline),
      write_timeout_(write_timeout) {}

bool ConnectionStream::wait_for(short events, Clock::time_point deadline) const {
  for (;;) {
    // Worked out anew on each pass, so neither a signal nor the 60-second cap on one poll() moves
    // the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{socket_, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    // This may also be a hangup or an error, which the caller's recv() or send() then reports.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool ConnectionStream::is_readable() const {
  // Buffered bytes count first, since poll() sees only what is still in the socket.
  return read_offset_ < buffer_.size() || wait_for(POLLIN, read_deadline_);
}

bool ConnectionStream::is_writable() const {
  return wait_for(POLLOUT, Clock::now() + write_timeout_);
}

// May give less than asked: with 10 bytes buffered and 100 wanted it returns 10 without touching
// the socket. Zero from recv() means the client closed; a timeout or an error gives -1.
ssize_t ConnectionStream::read(char* destination, size_t size) {
  if (read_offset_ == buffer_.size()) {
    buffer_.clear();
    read_offset_ = 0;
    buffer_.resize(kReadChunkBytes);
    ssize_t received = -1;
    while (received < 0) {
      if (!wait_for(POLLIN, read_deadline_)) break;
      received = ::recv(socket_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
      if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    }
    // Trimmed on failure too, or the filler from the resize above would pass for received bytes.
    buffer_.resize(received > 0 ? static_cast<std::size_t>(received) : 0);
    if (received <= 0) return received;
  }
  const std::size_t count = std::min(size, buffer_.size() - read_offset_);
  std::memcpy(destination, buffer_.data() + read_offset_, count);
  read_offset_ += count;
  return static_cast<ssize_t>(count);
}

ssize_t ConnectionStream::write(const char* source, size_t size) {
  // Set once, so retries share it. The count returned may be less than `size`.
  const auto deadline = Clock::now() + write_timeout_;
  for (;;) {
    if (!wait_for(POLLOUT, deadline)) return -1;
    const ssize_t sent = ::send(socket_, source, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return sent;
  }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip_and_port(socket_, End::remote, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip_and_port(socket_, End::local, ip, port);
}

int ConnectionStream::socket() const { return socket_; }

std::string ConnectionStream::take_unread() {
  std::string unread = buffer_.substr(read_offset_);
  // Emptied so that the bytes handed out cannot be read here again.
  buffer_.clear();
  read_offset_ = 0;
  return unread;
}

}  // namespace tavix::shell
