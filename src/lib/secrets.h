#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lib/json/json_writer.h"

namespace tavix {

// The credential store's entries, all under the service `com.quorrel.tavix`.
inline constexpr std::string_view kRefreshTokenEntry = "tavix_refresh_token";
inline constexpr std::string_view kSoulseekPasswordEntry = "soulseek_password";
inline constexpr std::string_view kSlskdApiKeyEntry = "slskd_api_key";

// The stored value, or none when the entry does not exist.
Result<std::optional<std::string>> read_secret(std::string_view entry);
// Creates the entry or replaces its value.
Status save_secret(std::string_view entry, std::string_view value);
// Fails with save_secret's text when save_secret would refuse the entry or the value before
// asking the store, so that a caller can check before it changes anything else.
Status check_secret(std::string_view entry, std::string_view value);
// Removes the entry; one that does not exist counts as removed.
Status delete_secret(std::string_view entry);

// Which secrets are stored, the reply of `get_credentials_status`.
struct CredentialsStatus {
  bool tavix_logged_in = false;
  bool soulseek_password_set = false;
};

// Tests both entries for presence without loading their values.
Result<CredentialsStatus> read_credentials_status();
json::JsonText credentials_status_to_json(const CredentialsStatus& status);

}  // namespace tavix
