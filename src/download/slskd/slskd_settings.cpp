/*
 * Gathers what is needed to start or reach the daemon from two places: the settings file and the
 * credential store. load_slskd_settings reads both anew on each call and stops at the first thing
 * missing, so a caller gets either a full SlskdSettings or an error text. The folders and files in
 * it hang below one "slskd" folder in the app data directory. The remaining functions find the
 * program file, tell a local host from another one and build the base URL.
 */
#include "download/slskd/slskd_settings.h"

#include "account/installation.h"
#include "download/slskd/slskd_platform.h"
#include "lib/secrets.h"
#include "lib/settings.h"
#include "lib/utf8.h"

namespace tavix::slskd {

namespace {

// The stored API key, or a new one stored now.
Result<std::string> daemon_api_key() {
  // The outer result tells whether the store could be read, the inner optional whether it holds a
  // key. A failed read returns here, so it never leads to a new key being saved over an existing
  // one.
  auto stored = read_secret(kSlskdApiKeyEntry);
  if (!stored) return std::move(stored).take_error();
  if (*stored) return std::move(**stored);
  auto key = account::new_uuid_v4();
  if (!key) return key;
  // The key is handed out only once it is stored; otherwise the next call would make a different
  // one.
  if (auto saved = save_secret(kSlskdApiKeyEntry, *key); !saved) {
    return std::move(saved).take_error();
  }
  return key;
}

}  // namespace

Result<SlskdSettings> load_slskd_settings(Settings& settings) {
  auto data_dir = app_data_dir();
  if (!data_dir) return std::move(data_dir).take_error();
  auto config = settings.load();
  if (!config) return std::move(config).take_error();
  if (!config->soulseek_username || is_unicode_blank(*config->soulseek_username)) {
    return make_error("Configure o usuário do Soulseek antes de continuar.");
  }
  auto password = read_secret(kSoulseekPasswordEntry);
  if (!password) return std::move(password).take_error();
  if (!*password) return make_error("Configure a senha do Soulseek antes de continuar.");
  // Comes after the user name and password checks, so an incomplete setup does not create a key.
  auto api_key = daemon_api_key();
  if (!api_key) return std::move(api_key).take_error();

  const auto root = *data_dir / "slskd";
  SlskdSettings result;
  result.host = config->slskd_host;
  result.soulseek_username = *config->soulseek_username;
  result.soulseek_password = std::move(**password);
  result.api_key = std::move(*api_key);
  result.app_dir = root / "data";
  result.downloads_dir = root / "downloads";
  result.incomplete_dir = root / "incomplete";
  result.daemon_record = root / "daemon.json";
  result.transfer_records = root / "transfers";
  result.share_path = config->soulseek_share_path;
  result.port = config->slskd_port;
  result.share_enabled = config->soulseek_share_enabled;
  return result;
}

Result<std::filesystem::path> slskd_binary_path() {
  auto data_dir = app_data_dir();
  if (!data_dir) {
    return make_error("Não foi possível localizar o diretório de dados do app: " +
                      data_dir.error());
  }
  return *data_dir / "bin" / kBuiltSlskdPlatform.program_name;
}

// Compares the exact text: "LOCALHOST" or "::1" counts as another host.
bool is_local_host(std::string_view host) { return host == "127.0.0.1" || host == "localhost"; }

std::string slskd_base_url(std::string_view host, std::uint16_t port) {
  return "http://" + std::string(host) + ":" + std::to_string(port);
}

}  // namespace tavix::slskd
