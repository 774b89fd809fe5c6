#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::account {

// The port of the sign-in listener, which the service's redirect addresses.
inline constexpr std::uint16_t kSignInPort = 14742;

// The local listener on 127.0.0.1 that receives the browser's redirect after the sign-in page.
// It answers every request with a small page and closes the connection.
class SignInListener {
 public:
  // Opens the listener. The error is the system's text.
  static Result<SignInListener> open(std::uint16_t port);

  // Blocks until a redirect carries the expected `state` and a `code` (its value is the
  // result) or the expected `state` and an `error` ("Login cancelado ou recusado ({error})."),
  // or `deadline` passes ("Tempo esgotado esperando o login no navegador."). Every other
  // request gets a neutral page and the wait goes on; a connection that sends no complete
  // request line in time is answered with what it sent, and never holds up the others.
  Result<std::string> wait_for_code(std::string_view state,
                                    std::chrono::steady_clock::time_point deadline);

  SignInListener(SignInListener&&) noexcept;
  SignInListener& operator=(SignInListener&&) noexcept;
  ~SignInListener();

 private:
  struct Socket;
  explicit SignInListener(std::unique_ptr<Socket> socket);

  std::unique_ptr<Socket> socket_;
};

}  // namespace tavix::account
