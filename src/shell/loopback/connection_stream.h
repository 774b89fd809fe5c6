#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

namespace tavix::shell {

// One request's reading and its reply on a loopback connection, for the HTTP library. Reading
// starts with the bytes already received and fails once the request's deadline has passed, so a
// client that sends its body slowly cannot hold the thread; each write waits a bounded time.
class ConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionStream(int socket, std::string received, Clock::time_point read_deadline,
                   std::chrono::milliseconds write_timeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* destination, size_t size) override;
  ssize_t write(const char* source, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override;

  // The bytes received and not read: the start of the next request, when a client sends one
  // before the reply.
  std::string take_unread();

 private:
  // Waits for `events` on the socket until `deadline`.
  bool wait_for(short events, Clock::time_point deadline) const;

  int socket_;
  std::string buffer_;
  std::size_t read_offset_ = 0;
  Clock::time_point read_deadline_;
  std::chrono::milliseconds write_timeout_;
};

}  // namespace tavix::shell
