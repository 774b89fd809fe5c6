#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/result.h"
#include "lib/json/json_writer.h"
#include "lib/json/text_reader.h"
#include "lib/json/value_reader.h"

namespace tavix {

// The user's settings, the content of "config.json". Field order is the order of every
// written form.
struct AppConfig {
  std::optional<std::string> music_library_path;
  std::optional<std::string> serato_library_path;
  bool sort_alphabetically = true;
  std::optional<std::string> download_destination_path;
  std::optional<std::string> soulseek_username;
  std::uint16_t slskd_port = 5030;
  std::string slskd_host = "127.0.0.1";
  bool soulseek_share_enabled = false;
  std::optional<std::string> soulseek_share_path;
  std::optional<std::string> installation_id;
  bool onboarding_completed = false;

  bool operator==(const AppConfig&) const = default;
};

// Reads an AppConfig from "config.json"'s text; the error carries the reader's line and column.
Result<AppConfig> parse_app_config(std::string_view text);
// Reads the `config` argument of a command; the error is the reader's message alone.
Result<AppConfig> app_config_from_value(const nlohmann::json& value);
// The file's form: pretty, two-space indent, every key in order, no final line break.
std::string app_config_to_file_text(const AppConfig& config);
// The reply form: the eleven keys in order.
json::JsonText app_config_to_json(const AppConfig& config);

}  // namespace tavix
