/*
 * Carries out the user's connect, test and disconnect actions. Connecting checks the request,
 * stores it, reads the complete settings back and passes them to connect_slskd, so the daemon is
 * always started or reached from what is stored. Testing sends a single request to the daemon
 * already in the slot and changes nothing. Disconnecting stops the daemon and removes the
 * password, while the other settings stay.
 */
#include "download/slskd/soulseek_connection.h"

#include <nlohmann/json.hpp>

#include "download/slskd/application_state.h"
#include "download/slskd/daemon_exchange.h"
#include "lib/app.h"
#include "lib/secrets.h"
#include "lib/utf8.h"
#include "net/http_status.h"

namespace tavix::slskd {

namespace {

// A missing password and a blank one are treated alike: both mean that the request brings none.
bool carries_password(const ConnectSoulseekRequest& request) {
  return request.soulseek_password && !is_unicode_blank(*request.soulseek_password);
}

Status store_request(App& app, const ConnectSoulseekRequest& request) {
  // The lambda fills in the five Soulseek keys and leaves the rest of the configuration as it was
  // loaded.
  auto stored = app.settings().update([&request](AppConfig& config) -> Status {
    config.soulseek_username = request.soulseek_username;
    config.slskd_host = request.host;
    config.slskd_port = request.port;
    config.soulseek_share_enabled = request.share_enabled;
    config.soulseek_share_path = request.share_path;
    return {};
  });
  if (!stored) return std::move(stored).take_error();
  // Without a new password the one stored earlier stays and is used for this connect.
  if (carries_password(request)) {
    return save_secret(kSoulseekPasswordEntry, *request.soulseek_password);
  }
  return {};
}

}  // namespace

asio::awaitable<Status> connect_soulseek(App& app, SlskdState& state,
                                         const ConnectSoulseekRequest& request,
                                         const ConnectOptions& options) {
  // What the store would refuse is refused before anything is stored: a settings file stored
  // for a password that is then refused would be half a connect.
  if (request.port == 0) co_return make_error(std::string(kInvalidPortText));
  if (carries_password(request)) {
    if (Status storable = check_secret(kSoulseekPasswordEntry, *request.soulseek_password);
        !storable) {
      co_return storable;
    }
  }
  if (auto stored = store_request(app, request); !stored) co_return stored;
  // Reads back what was just stored, because the request lacks the API key and the folders, and
  // perhaps the password. If no password was ever stored, the connect ends here with the text that
  // asks for one.
  auto settings = load_slskd_settings(app.settings());
  if (!settings) co_return std::move(settings).take_error();
  const ConnectProgress progress = ConnectProgress::to_app(app);
  co_return co_await connect_slskd(app.runtime(), *settings, state, progress, options);
}

asio::awaitable<Status> test_soulseek_connection(Runtime& runtime, SlskdState& state,
                                                 std::chrono::milliseconds timeout) {
  auto connection = co_await current_slskd_connection(state);
  if (!connection) co_return std::move(connection).take_error();
  // Kept in a local because send needs the request alive until the reply is there.
  const auto request = connection->request(net::HttpMethod::kGet, "/api/v0/application", timeout);
  auto reply = co_await connection->send(runtime, request);
  if (!reply) co_return make_error("Não foi possível acessar a API do slskd: " + reply.error());
  // An HTTP error status still arrives as a successful send, so it needs its own check.
  if (!net::is_success_status(reply->status)) {
    co_return make_error("A API do slskd respondeu com erro (" + net::status_text(reply->status) +
                         ").");
  }
  const auto body = daemon_json(request, *reply);
  if (!body) co_return make_error(body.error());
  // A daemon that answers may still be logged out of the network, so reaching the API is not
  // enough to pass.
  if (!read_server_state(*body).is_logged_in) {
    co_return make_error("O slskd está rodando, mas não está conectado à rede Soulseek.");
  }
  co_return Status();
}

asio::awaitable<Status> disconnect_soulseek(Runtime& runtime, SlskdState& state) {
  // Returns no status, so the password is deleted even when the slot was empty or the process
  // could not be killed.
  co_await stop_slskd_process(runtime, state);
  co_return delete_secret(kSoulseekPasswordEntry);
}

}  // namespace tavix::slskd
