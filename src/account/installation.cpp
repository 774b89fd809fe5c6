/*
 * Builds what a sign-in reports about this installation, creating its lasting random id when the
 * settings hold none.
 */
#include "account/installation.h"

#include <array>

#include "account/client_platform.h"
#include "account/pkce.h"
#include "lib/app_identity.h"
#include "lib/settings.h"

namespace tavix::account {

Result<std::string> new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  if (Status filled = fill_secure_random(bytes); !filled) return std::move(filled).take_error();
  // Keeps the low four bits and sets the high four to 0100: 0xAB becomes 0x4B, so the third group
  // starts with 4.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  // The top two bits become 10, so 0xFF turns into 0xBF and the fourth group starts with 8, 9, a
  // or b.
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

Result<LoginClientInfo> login_client_info(Settings& settings) {
  auto config = settings.load();
  if (!config) return std::move(config).take_error();
  if (!config->installation_id) {
    // Under the settings lock, so a concurrent writer's keys survive and only one id is made.
    config = settings.update([](AppConfig& current) -> Status {
      // Looked up again because another writer may have saved an id since the load above; that one
      // is then kept.
      if (current.installation_id) return {};
      auto id = new_uuid_v4();
      if (!id) return std::move(id).take_error();
      current.installation_id = std::move(*id);
      return {};
    });
    if (!config) return std::move(config).take_error();
  }
  // The id is present on both paths here: either it was loaded, or the update succeeded.
  return LoginClientInfo{*config->installation_id, std::string(kClientPlatform),
                         std::string(kClientArch), std::string(kVersion)};
}

}  // namespace tavix::account
