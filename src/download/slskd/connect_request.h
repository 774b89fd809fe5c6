#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix::slskd {

// The page's `request` argument of `connect_soulseek`.
struct ConnectSoulseekRequest {
  std::string soulseek_username;
  std::optional<std::string> soulseek_password;  // null or blank keeps the stored one
  bool share_enabled = false;
  std::optional<std::string> share_path;
  std::string host;
  std::uint16_t port = 0;
};

// Reads the object (or the array of the six values); the error is the reader's message.
Result<ConnectSoulseekRequest> connect_soulseek_request_from_value(const nlohmann::json& value);

}  // namespace tavix::slskd
