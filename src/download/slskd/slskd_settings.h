#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix {
class Settings;
}

namespace tavix::slskd {

// What it takes to start or reach the daemon, read fresh for each connection.
struct SlskdSettings {
  std::string host;
  std::string soulseek_username;  // untrimmed, never blank
  std::string soulseek_password;
  std::string api_key;
  std::filesystem::path app_dir;         // {app data}/slskd/data
  std::filesystem::path downloads_dir;   // {app data}/slskd/downloads
  std::filesystem::path incomplete_dir;  // {app data}/slskd/incomplete
  // {app data}/slskd/daemon.json: the daemon this program last started; empty: none kept.
  std::filesystem::path daemon_record;
  // {app data}/slskd/transfers: the transfers asked of that daemon (transfer_record.h).
  std::filesystem::path transfer_records;
  std::optional<std::string> share_path;
  std::uint16_t port = 5030;
  bool share_enabled = false;
};

// Reads the settings file and the credential store. The daemon's API key is made (a version-4
// UUID) and stored the first time. Errors: "Configure o usuário do Soulseek antes de
// continuar.", "Configure a senha do Soulseek antes de continuar.", or the texts of the
// settings file and the credential store.
Result<SlskdSettings> load_slskd_settings(Settings& settings);

// {app data}/bin/ and the platform's program name (slskd, slskd.exe). Error: "Não foi possível
// localizar o diretório de dados do app: {}".
Result<std::filesystem::path> slskd_binary_path();

// Whether the daemon runs on this machine and is started by us: exactly "127.0.0.1" or
// "localhost".
bool is_local_host(std::string_view host);

// "http://{host}:{port}", the host verbatim.
std::string slskd_base_url(std::string_view host, std::uint16_t port);

}  // namespace tavix::slskd
