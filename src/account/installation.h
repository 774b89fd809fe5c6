#pragma once

#include <string>

#include "base/result.h"

namespace tavix {
class Settings;
}

namespace tavix::account {

// What a sign-in tells the service about this installation.
struct LoginClientInfo {
  std::string installation_id;
  std::string platform;
  std::string arch;
  std::string app_version;
};

// A version-4 UUID from the system's random source, lowercase and hyphenated (8-4-4-4-12).
Result<std::string> new_uuid_v4();

// The installation's client information. The first call creates `installation_id` and saves
// it in the settings before any request is sent; later calls send it unchanged. Errors: the
// settings file's texts.
Result<LoginClientInfo> login_client_info(Settings& settings);

}  // namespace tavix::account
