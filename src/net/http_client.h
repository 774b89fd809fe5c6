#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/client_texts.h"

typedef void CURL;

namespace tavix {
class Runtime;
}

namespace tavix::net {

enum class HttpMethod { kGet, kPost, kPut, kPatch, kDelete };

// One request to the web service.
struct HttpRequest {
  HttpMethod method = HttpMethod::kGet;
  std::string url;  // complete, query included
  // Sent as "Authorization: Bearer {token}"; checked before anything is sent.
  std::optional<std::string> bearer_token;
  // Sent as the body with "Content-Type: application/json"; none sends no body at all.
  std::optional<std::string> json_body;
  // Further header lines ("Name: value"); a line holding a control character is refused
  // before anything is sent.
  std::vector<std::string> headers;
  // One limit over the whole exchange, from connecting until the body has been read.
  std::chrono::milliseconds timeout{10'000};
  // When false the reply is dropped as soon as its status is known.
  bool reads_body = true;
  // The most body bytes kept; the transfer of a longer body is stopped as soon as it passes
  // the limit, and the reply reports it (`body_over_limit`).
  std::optional<std::size_t> body_limit;
};

// A reply whose status arrived.
struct HttpReply {
  long status = 0;
  std::string body;
  // The client's description when the body could not be read to its end.
  std::optional<std::string> body_failure;
  // The body passed the request's `body_limit`: it is empty and `body_failure` is
  // "error decoding response body".
  bool body_over_limit = false;
  // The "Location" header of the final reply, when it had one.
  std::optional<std::string> location;
};

// Whether a token can go into a header or a body: it holds no control character, so it cannot
// end a header line or smuggle another one in.
bool is_transmittable_token(std::string_view token);

// An HTTP client over one libcurl handle, used by one command (or one refresh) and dropped with
// it. Redirects are never followed, so neither a token nor a body reaches another origin.
class HttpClient {
 public:
  HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Blocks until the exchange ends. The error is the client's one-line description of a
  // request that could not be built or sent, or got no status in time ("builder error",
  // "error sending request for url ({url})").
  Result<HttpReply> send(const HttpRequest& request);

 private:
  struct HandleDeleter {
    void operator()(CURL* handle) const;
  };
  std::unique_ptr<CURL, HandleDeleter> handle_;
};

// Sends `request` from the runtime's blocking pool and resumes the caller with the outcome.
// Both must live until the outcome is there.
asio::awaitable<Result<HttpReply>> send_request(Runtime& runtime, HttpClient& client,
                                                const HttpRequest& request);

}  // namespace tavix::net
