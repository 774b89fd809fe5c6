#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "download/slskd/slskd_state.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// Fails only when another program listens on `host`:`port`: "A porta {} já está em uso por
// outro programa. ...". A host that cannot be resolved or bound for another reason passes.
asio::awaitable<Status> ensure_port_available(Runtime& runtime, std::string_view host,
                                              std::uint16_t port);

// How long the login wait lasts, how long it pauses between attempts, and how long the daemon
// must stay disconnected after it was connected before the login counts as refused.
struct LoginWait {
  std::chrono::milliseconds limit{20'000};
  std::chrono::milliseconds pause{500};
  std::chrono::milliseconds refusal_hold{5'000};
};

// Polls "/api/v0/application" until the daemon reports a login. Every request is bounded by
// the time left. The daemon reconnects by itself after a drop but never after a refused login,
// so a daemon that was connected and then stays disconnected for `refusal_hold` ends the wait
// early; so does the end of a daemon started here, and a reply past its limit, with the text of
// daemon_json. Errors: "Não foi possível acessar a API do
// slskd. ...", "Credenciais do Soulseek inválidas. ...", "Falha de conexão com a rede Soulseek.
// ...", "O slskd parou antes de se conectar à rede Soulseek." (followed by " Última mensagem:
// {}" with the last line it printed, when there is one).
asio::awaitable<Status> wait_for_slskd_login(Runtime& runtime, const SlskdConnection& connection,
                                             LoginWait timing = {});

// Pauses the calling task without holding a thread.
asio::awaitable<void> pause_for(std::chrono::milliseconds duration);

}  // namespace tavix::slskd
