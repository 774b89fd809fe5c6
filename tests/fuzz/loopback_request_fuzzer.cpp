// Feeds arbitrary bytes to the loopback server's request head reader, a few at a time as a
// connection receives them. Read in pieces or at once, and whatever follows the head, the
// bytes must give the same answer; and where the reader says a head is whole, the HTTP library
// that reads the request next must find exactly that head in it, never waiting for more.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "shell/loopback/request_head.h"
#include "shell/loopback/request_processor.h"

namespace {

using tavix::shell::RequestHeadScan;
using tavix::shell::scan_request_head;

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// Bytes to read and a sink for the reply.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

  bool is_readable() const override { return offset_ < bytes_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* destination, size_t size) override {
    if (offset_ == bytes_.size()) {
      ran_out_ = true;
      return 0;
    }
    const std::size_t count = std::min(size, bytes_.size() - offset_);
    std::memcpy(destination, bytes_.data() + offset_, count);
    offset_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40000;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 40001;
  }
  int socket() const override { return -1; }

  std::size_t offset() const { return offset_; }
  bool ran_out() const { return ran_out_; }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
  bool ran_out_ = false;
};

// What the HTTP library makes of a whole head: how much of it it had read when it began to
// route the request, or nothing when it refused the head.
struct LibraryReading {
  bool routed = false;
  std::size_t read_before_routing = 0;
  bool ran_out_before_routing = false;
};

LibraryReading read_with_library(std::string_view head) {
  static tavix::shell::RequestProcessor processor;
  MemoryStream stream(head);
  LibraryReading reading;
  processor.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& response) {
    reading.routed = true;
    reading.read_before_routing = stream.offset();
    reading.ran_out_before_routing = stream.ran_out();
    response.status = 204;
    return httplib::Server::HandlerResponse::Handled;
  });
  bool closed = false;
  processor.process(stream, true, closed);
  if (!reading.routed) reading.ran_out_before_routing = stream.ran_out();
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto max_head_bytes = provider.ConsumeIntegralInRange<std::size_t>(3, 4096);
  const auto piece_bytes = provider.ConsumeIntegralInRange<std::size_t>(1, 512);
  const std::string bytes = provider.ConsumeRemainingBytesAsString();

  // As the server receives them: a piece more each time, resuming where the last scan stopped.
  RequestHeadScan scan;
  std::size_t received = 0;
  do {
    received = std::min(bytes.size(), received + piece_bytes);
    scan =
        scan_request_head(std::string_view(bytes).substr(0, received), scan.length, max_head_bytes);
  } while (scan.state == RequestHeadScan::State::incomplete && received < bytes.size());
  const std::string_view prefix = std::string_view(bytes).substr(0, received);
  check(scan == scan_request_head(prefix, 0, max_head_bytes));

  switch (scan.state) {
    case RequestHeadScan::State::incomplete:
      check(scan.length <= received);
      break;
    case RequestHeadScan::State::too_large:
      check(received >= max_head_bytes);
      check(scan_request_head(bytes, 0, max_head_bytes) == scan);
      break;
    case RequestHeadScan::State::complete: {
      check(scan.length <= max_head_bytes && scan.length <= received);
      check(prefix.substr(0, scan.length).ends_with("\n\r\n"));
      // What follows a head does not move its end.
      check(scan_request_head(bytes, 0, max_head_bytes) == scan);
      const LibraryReading reading = read_with_library(prefix.substr(0, scan.length));
      check(!reading.ran_out_before_routing);
      if (reading.routed) check(reading.read_before_routing == scan.length);
      break;
    }
  }
  return 0;
}
