#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/account_user.h"
#include "lib/json/text_reader.h"

namespace tavix::account {

// Whether the web service is open.
struct ServiceStatus {
  bool available = false;
  std::optional<std::string> maintenance_message;
};

// The service's feature switches and legal documents.
struct BootstrapConfig {
  bool login_enabled = false;
  bool downloads_enabled = false;
  bool soulseek_enabled = false;
  bool youtube_enabled = false;
  bool telemetry_enabled = false;
  std::string terms_version;
  std::string privacy_version;
  std::vector<std::string> experimental_features;
  std::optional<std::string> support_url;
  std::optional<std::string> terms_url;
  std::optional<std::string> privacy_url;
};

// The service's verdict on the running version.
struct VersionCheck {
  bool update_available = false;
  bool mandatory = false;
  std::string current_version;
  std::string latest_version;
  std::optional<std::string> minimum_version;
  std::optional<std::string> download_url;
  std::optional<std::string> file_name;
  std::optional<std::uint64_t> file_size;
  std::optional<std::string> checksum;
  std::optional<std::string> release_notes;
  std::optional<std::string> published_at;
};

// The data of the front end's start-up decision, relayed from the service unchanged.
struct BootstrapResult {
  ServiceStatus service;
  std::optional<AccountUser> user;
  BootstrapConfig config;
  std::optional<VersionCheck> version_check;
  bool terms_acceptance_required = false;
};

// Reads the service form (camelCase keys, or the array of all the values; so too the records
// inside).
bool read_bootstrap_result(json::TextReader& reader, BootstrapResult& result);
// The front-end form: snake_case keys in field order, every field present.
json::JsonText bootstrap_result_to_json(const BootstrapResult& result);

}  // namespace tavix::account
