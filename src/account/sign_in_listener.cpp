#include "account/sign_in_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <variant>
#include <vector>

#include "account/redirect_request.h"
#include "platform/os_error.h"

namespace tavix::account {

namespace {

using Clock = std::chrono::steady_clock;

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

struct OpenConnection {
  FileDescriptor socket;
  std::string received;
  Clock::time_point gives_up_at;
};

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

void answer(const FileDescriptor& socket, std::string_view page) {
  std::string response =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
      std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
  response += page;
  // Best effort: a browser that has gone away changes nothing.
  (void)::send(socket.get(), response.data(), response.size(), MSG_NOSIGNAL);
  (void)::shutdown(socket.get(), SHUT_WR);
}

bool has_request_line(const OpenConnection& connection) {
  return connection.received.find('\n') != std::string::npos ||
         connection.received.size() >= kMaxRequestBytes;
}

// Reads what has arrived; returns whether the connection has said all it will.
bool receive(OpenConnection& connection) {
  char buffer[kMaxRequestBytes];
  const std::size_t room = kMaxRequestBytes - connection.received.size();
  const ssize_t count = ::recv(connection.socket.get(), buffer, room, 0);
  if (count < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  if (count == 0) return true;
  connection.received.append(buffer, static_cast<std::size_t>(count));
  return has_request_line(connection);
}

int milliseconds_until(Clock::time_point when, Clock::time_point now) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

Error local_server_failure(int error_number) {
  return make_error("Falha no servidor local de login: " + platform::os_error_text(error_number));
}

}  // namespace

Result<SignInListener> SignInListener::open(std::uint16_t port) {
  FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.is_open()) return make_error(platform::os_error_text(errno));
  // Lets a sign-in follow another at once; a port that someone listens on still fails.
  const int reuse = 1;
  (void)::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), SOMAXCONN) != 0) {
    return make_error(platform::os_error_text(errno));
  }
  return SignInListener(std::move(socket));
}

Result<std::string> SignInListener::wait_for_code(std::string_view state,
                                                  Clock::time_point deadline) {
  std::vector<OpenConnection> connections;
  while (true) {
    Clock::time_point now = Clock::now();
    if (now >= deadline) return make_error("Tempo esgotado esperando o login no navegador.");

    Clock::time_point wake_at = deadline;
    std::vector<pollfd> watched;
    for (const auto& connection : connections) {
      watched.push_back({connection.socket.get(), POLLIN, 0});
      wake_at = std::min(wake_at, connection.gives_up_at);
    }
    const bool accepts = connections.size() < kMaxOpenConnections;
    if (accepts) watched.push_back({socket_.get(), POLLIN, 0});
    const int ready = ::poll(watched.data(), watched.size(), milliseconds_until(wake_at, now));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return local_server_failure(errno);
    }

    now = Clock::now();
    std::vector<OpenConnection> still_open;
    for (std::size_t i = 0; i < connections.size(); ++i) {
      OpenConnection& connection = connections[i];
      const bool done =
          (watched[i].revents != 0 && receive(connection)) || now >= connection.gives_up_at;
      if (!done) {
        still_open.push_back(std::move(connection));
        continue;
      }
      Verdict verdict = judge(connection.received, state);
      answer(connection.socket,
             std::holds_alternative<CodeArrived>(verdict) ? kSuccessPage : kNeutralPage);
      if (auto* arrived = std::get_if<CodeArrived>(&verdict)) return std::move(arrived->code);
      if (auto* refused = std::get_if<SignInRefused>(&verdict)) {
        return make_error("Login cancelado ou recusado (" + refused->error + ").");
      }
    }
    connections = std::move(still_open);

    if (accepts && (watched.back().revents & POLLIN) != 0) {
      FileDescriptor accepted(
          ::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      if (accepted.is_open()) {
        connections.push_back({std::move(accepted), {}, now + kConnectionTimeLimit});
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                 errno != ECONNABORTED) {
        return local_server_failure(errno);
      }
    }
  }
}

}  // namespace tavix::account
