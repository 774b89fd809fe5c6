#include "download/slskd/slskd_readiness.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "download/slskd/application_state.h"
#include "download/slskd/daemon_exchange.h"
#include "lib/runtime/runtime.h"
#include "lib/utf8.h"
#include "net/http_status.h"
#include "platform/listen_socket.h"

namespace tavix::slskd {

namespace {

using Clock = std::chrono::steady_clock;

// How long a connection to a port that refused the bind may take to be answered.
constexpr std::chrono::seconds kListenerAnswer{2};

// Whether a program listens at `endpoint`: a connection is accepted, or not refused in time
// (a listener whose queue is full). A port that only old connections hold refuses it.
bool someone_listens(const asio::ip::tcp::endpoint& endpoint) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  socket.open(endpoint.protocol(), error);
  if (error) return false;
  platform::keep_from_children(socket);
  std::optional<asio::error_code> outcome;
  socket.async_connect(endpoint, [&outcome](const asio::error_code& error) { outcome = error; });
  io.run_for(kListenerAnswer);
  return !outcome || !*outcome;
}

// Whether binding failed because another program listens there; every other outcome counts as
// free. The connections of a daemon just killed linger in TIME_WAIT and refuse the bind on some
// systems (a socket that had no address reuse, Windows' exclusive use): a refused bind counts
// only when a listener answers, and the daemon meets the rest itself.
bool port_is_taken(const std::string& host, std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code error;
  const auto addresses =
      resolver.resolve(host, std::to_string(port), asio::ip::tcp::resolver::passive, error);
  if (error) return false;
  asio::error_code last_error;
  std::optional<asio::ip::tcp::endpoint> refused;
  for (const auto& address : addresses) {
    asio::ip::tcp::acceptor acceptor(io);
    const auto endpoint = address.endpoint();
    acceptor.open(endpoint.protocol(), last_error);
    if (last_error) continue;
    platform::keep_from_children(acceptor);
    // As a real server would: a just-stopped daemon's TIME_WAIT does not hold the port, a live
    // listener does.
    acceptor.set_option(platform::ListenPortOption(true), error);
    acceptor.bind(endpoint, last_error);
    if (!last_error) acceptor.listen(1, last_error);
    if (!last_error) return false;
    refused = endpoint;
  }
  return last_error == asio::error::address_in_use && refused && someone_listens(*refused);
}

std::string stopped_text(const platform::ChildWatch& daemon) {
  std::string text = "O slskd parou antes de se conectar à rede Soulseek.";
  const std::string line = daemon.last_line();
  if (!line.empty()) text += " Última mensagem: " + to_valid_utf8(trim_white_space(line));
  return text;
}

constexpr std::chrono::milliseconds kShortestRequest{100};

}  // namespace

asio::awaitable<void> pause_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

asio::awaitable<Status> ensure_port_available(Runtime& runtime, std::string_view host,
                                              std::uint16_t port) {
  std::string host_text(host);
  auto probe = [&host_text, port] { return port_is_taken(host_text, port); };
  const bool taken = co_await run_blocking(runtime, std::move(probe));
  if (!taken) co_return Status();
  co_return make_error("A porta " + std::to_string(port) +
                       " já está em uso por outro programa. Feche o que estiver usando essa "
                       "porta ou escolha outra em Configurações avançadas.");
}

asio::awaitable<Status> wait_for_slskd_login(Runtime& runtime, const SlskdConnection& connection,
                                             LoginWait timing) {
  const auto deadline = Clock::now() + timing.limit;
  bool got_reply = false;
  bool network_connected = false;
  // Since when the daemon, once connected, has been seen disconnected without a new try.
  std::optional<Clock::time_point> disconnected_since;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto request = connection.request(net::HttpMethod::kGet, "/api/v0/application",
                                            std::max(left, kShortestRequest));
    auto reply = co_await connection.send(runtime, request);
    if (reply && net::is_success_status(reply->status)) {
      got_reply = true;
      auto body = daemon_json(request, *reply);
      // A reply past its limit will not shrink by waiting; one that is not JSON may.
      if (!body && reply->body_over_limit) co_return std::move(body).take_error();
      if (body) {
        const ServerState server = read_server_state(*body);
        if (server.is_logged_in) co_return Status();
        if (server.is_connected) network_connected = true;
        if (!network_connected || !is_disconnected(server)) {
          disconnected_since.reset();
        } else if (!disconnected_since) {
          disconnected_since = Clock::now();
        } else if (Clock::now() - *disconnected_since >= timing.refusal_hold) {
          break;
        }
      }
    }
    if (connection.daemon_process && connection.daemon_process->has_ended()) {
      co_return make_error(stopped_text(*connection.daemon_process));
    }
    if (Clock::now() >= deadline) break;
    co_await pause_for(timing.pause);
  }
  if (!got_reply) {
    co_return make_error(
        "Não foi possível acessar a API do slskd. Confira o host e a porta em Configurações "
        "avançadas.");
  }
  if (network_connected) {
    co_return make_error("Credenciais do Soulseek inválidas. Confira o usuário e a senha.");
  }
  co_return make_error(
      "Falha de conexão com a rede Soulseek. Tente novamente em alguns instantes.");
}

}  // namespace tavix::slskd
