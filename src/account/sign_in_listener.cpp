#include "account/sign_in_listener.h"

#include <algorithm>
#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "account/redirect_request.h"
#include "platform/listen_socket.h"
#include "platform/os_error.h"

namespace tavix::account {

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// A request line longer than this is not a redirect of ours.
constexpr std::size_t kMaxRequestBytes = 8192;
// How long one connection may take to send its request line.
constexpr std::chrono::seconds kConnectionTimeLimit{5};
constexpr std::size_t kMaxOpenConnections = 16;

constexpr std::string_view kSuccessPage =
    "<html><body onload=\"window.close()\">Login concluído — pode fechar esta aba e voltar ao "
    "Tavix.</body></html>";
constexpr std::string_view kNeutralPage =
    "<html><body>Login não concluído — pode fechar esta aba e voltar ao Tavix.</body></html>";

// What one request means for the wait.
struct KeepWaiting {};
struct CodeArrived {
  std::string code;
};
struct SignInRefused {
  std::string error;
};
using Verdict = std::variant<KeepWaiting, CodeArrived, SignInRefused>;

Verdict judge(std::string_view request, std::string_view expected_state) {
  auto parameters = redirect_parameters(request);
  if (!parameters) return KeepWaiting{};
  auto state = parameters->find("state");
  // Anyone on this machine can reach the port: only a redirect carrying the state the service
  // gave this sign-in may end it, with an error as with a code.
  if (state == parameters->end() || state->second != expected_state) return KeepWaiting{};
  if (auto error = parameters->find("error"); error != parameters->end()) {
    return SignInRefused{error->second};
  }
  if (auto code = parameters->find("code"); code != parameters->end()) {
    return CodeArrived{code->second};
  }
  return KeepWaiting{};
}

bool has_request_line(const std::string& received) {
  return received.find('\n') != std::string::npos || received.size() >= kMaxRequestBytes;
}

void answer(tcp::socket& socket, std::string_view page) {
  std::string response =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
      std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
  response += page;
  // Best effort, and never waiting: a browser that has gone away changes nothing.
  asio::error_code ignored;
  socket.non_blocking(true, ignored);
  (void)socket.send(asio::buffer(response), 0, ignored);
  socket.shutdown(tcp::socket::shutdown_send, ignored);
}

Error local_server_failure(const asio::error_code& error) {
  return make_error("Falha no servidor local de login: " + platform::os_error_text(error));
}

// One wait for the redirect: accepts connections (up to kMaxOpenConnections at once), reads each
// one's request line within its time limit, answers it and judges it.
class RedirectWait {
 public:
  RedirectWait(tcp::acceptor& acceptor, std::string_view state)
      : acceptor_(acceptor), state_(state) {}

  Result<std::string> run(asio::io_context& io, Clock::time_point deadline) {
    io.restart();
    accept_next();
    while (!outcome_ && Clock::now() < deadline) {
      // No handler before the deadline, or nothing left to wait for (which cannot be while the
      // listener accepts or a connection is open).
      if (io.run_one_until(deadline) == 0 && io.stopped()) break;
    }
    stop(io);
    if (!outcome_) return make_error("Tempo esgotado esperando o login no navegador.");
    return std::move(*outcome_);
  }

 private:
  struct Connection {
    explicit Connection(tcp::socket accepted)
        : socket(std::move(accepted)), gives_up(socket.get_executor()) {}
    tcp::socket socket;
    asio::steady_timer gives_up;
    std::string received;
    std::array<char, kMaxRequestBytes> buffer{};
    bool answered = false;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  bool is_over() const { return stopped_ || outcome_.has_value(); }

  void accept_next() {
    if (accepting_ || is_over() || open_.size() >= kMaxOpenConnections) return;
    accepting_ = true;
    acceptor_.async_accept([this](const asio::error_code& error, tcp::socket socket) {
      accepting_ = false;
      if (is_over()) return;
      if (error) {
        outcome_ = local_server_failure(error);
        return;
      }
      platform::keep_from_children(socket);
      auto connection = std::make_shared<Connection>(std::move(socket));
      open_.push_back(connection);
      connection->gives_up.expires_after(kConnectionTimeLimit);
      connection->gives_up.async_wait([this, connection](const asio::error_code& expired) {
        if (!expired && !connection->answered && !is_over()) finish(connection);
      });
      read_more(connection);
      accept_next();
    });
  }

  void read_more(const ConnectionPtr& connection) {
    const std::size_t room = kMaxRequestBytes - connection->received.size();
    connection->socket.async_read_some(
        asio::buffer(connection->buffer.data(), room),
        [this, connection](const asio::error_code& error, std::size_t count) {
          if (connection->answered || is_over()) return;
          connection->received.append(connection->buffer.data(), count);
          // The end of the stream or a failure: the connection has said all it will.
          if (error || has_request_line(connection->received)) {
            finish(connection);
          } else {
            read_more(connection);
          }
        });
  }

  void finish(const ConnectionPtr& connection) {
    connection->answered = true;
    connection->gives_up.cancel();
    Verdict verdict = judge(connection->received, state_);
    answer(connection->socket,
           std::holds_alternative<CodeArrived>(verdict) ? kSuccessPage : kNeutralPage);
    close(*connection);
    std::erase(open_, connection);
    if (auto* arrived = std::get_if<CodeArrived>(&verdict)) {
      outcome_ = std::move(arrived->code);
    } else if (auto* refused = std::get_if<SignInRefused>(&verdict)) {
      outcome_ = make_error("Login cancelado ou recusado (" + refused->error + ").");
    }
    accept_next();
  }

  static void close(Connection& connection) {
    asio::error_code ignored;
    connection.socket.close(ignored);
  }

  // Cancels what is pending and lets the cancelled handlers run, so none outlives the wait.
  void stop(asio::io_context& io) {
    stopped_ = true;
    asio::error_code ignored;
    acceptor_.cancel(ignored);
    for (const auto& connection : open_) {
      connection->gives_up.cancel();
      close(*connection);
    }
    open_.clear();
    io.restart();
    io.run();
  }

  tcp::acceptor& acceptor_;
  std::string_view state_;
  std::vector<ConnectionPtr> open_;
  bool accepting_ = false;
  bool stopped_ = false;
  std::optional<Result<std::string>> outcome_;
};

}  // namespace

struct SignInListener::Socket {
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

SignInListener::SignInListener(std::unique_ptr<Socket> socket) : socket_(std::move(socket)) {}
SignInListener::SignInListener(SignInListener&&) noexcept = default;
SignInListener& SignInListener::operator=(SignInListener&&) noexcept = default;
SignInListener::~SignInListener() = default;

Result<SignInListener> SignInListener::open(std::uint16_t port) {
  auto socket = std::make_unique<Socket>();
  tcp::acceptor& acceptor = socket->acceptor;
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  asio::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (error) return make_error(platform::os_error_text(error));
  platform::keep_from_children(acceptor);
  // Lets a sign-in follow another at once; a port that someone listens on still fails.
  acceptor.set_option(platform::ListenPortOption(true), error);
  acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return make_error(platform::os_error_text(error));
  return SignInListener(std::move(socket));
}

Result<std::string> SignInListener::wait_for_code(std::string_view state,
                                                  Clock::time_point deadline) {
  RedirectWait wait(socket_->acceptor, state);
  return wait.run(socket_->io, deadline);
}

}  // namespace tavix::account
