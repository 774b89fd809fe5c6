/*
 * Converts the settings record between JSON and AppConfig. Reading from file text and reading from
 * a parsed value both run through one template over the reader type, so the two forms share one
 * set of field rules; both writers share one function and differ only in layout. The reader
 * reports a field by its index in the name table, and a switch turns that index into the member to
 * fill, so the table, the switch and the writer have to change together.
 */
#include "lib/app_config.h"

#include <array>
#include <string_view>

#include "lib/json/field_readers.h"

namespace tavix {

namespace {

// A name's position is its case number in read_field: "slskd_port" is sixth, so it has index 5. A
// name inserted in the middle shifts every case after it.
constexpr std::array<std::string_view, 11> kFields = {
    "music_library_path",   "serato_library_path",
    "sort_alphabetically",  "download_destination_path",
    "soulseek_username",    "slskd_port",
    "slskd_host",           "soulseek_share_enabled",
    "soulseek_share_path",  "installation_id",
    "onboarding_completed",
};

using json::read_flag;
using json::read_optional_text;

template <json::JsonFieldSource Reader>
bool read_field(Reader& reader, AppConfig& config, std::size_t index) {
  switch (index) {
    case 0:
      return read_optional_text(reader, config.music_library_path);
    case 1:
      return read_optional_text(reader, config.serato_library_path);
    case 2:
      return read_flag(reader, config.sort_alphabetically);
    case 3:
      return read_optional_text(reader, config.download_destination_path);
    case 4:
      return read_optional_text(reader, config.soulseek_username);
    case 5: {
      // The upper limit is what makes the narrowing cast below lossless; without it 70000 would
      // wrap to 4464.
      auto port = reader.read_unsigned(UINT16_MAX, "u16");
      if (port) config.slskd_port = static_cast<std::uint16_t>(*port);
      return port.has_value();
    }
    case 6: {
      auto host = reader.read_string();
      if (host) config.slskd_host = std::move(*host);
      return host.has_value();
    }
    case 7:
      return read_flag(reader, config.soulseek_share_enabled);
    case 8:
      return read_optional_text(reader, config.soulseek_share_path);
    case 9:
      return read_optional_text(reader, config.installation_id);
    case 10:
      return read_flag(reader, config.onboarding_completed);
  }
  // Reached when a name in kFields has no case here; the field then counts as failed instead of
  // being dropped silently.
  return false;
}

template <json::JsonFieldSource Reader>
Result<AppConfig> read_app_config(Reader& reader) {
  // Starts from the member defaults, so a field the callback is not called for keeps its own, such
  // as port 5030.
  AppConfig config;
  reader.read_struct("AppConfig", kFields, 0,
                     [&](std::size_t index) { return read_field(reader, config, index); });
  reader.finish();
  // Checked once, after both calls, because the reader holds on to its error; the half-filled
  // config is then discarded.
  if (reader.failed()) return make_error(reader.error().text());
  return config;
}

}  // namespace

Result<AppConfig> parse_app_config(std::string_view text) {
  json::TextReader reader(text);
  return read_app_config(reader);
}

Result<AppConfig> app_config_from_value(const nlohmann::json& value) {
  json::ValueReader reader(value);
  return read_app_config(reader);
}

namespace {

json::JsonText write_app_config(const AppConfig& config, json::JsonLayout layout) {
  json::JsonWriter out(layout);
  out.begin_object();
  // An unset optional is written as null under its key, so the set of keys is the same for every
  // config. The spelling must match kFields for the value to be read back.
  out.key("music_library_path").string_or_null(config.music_library_path);
  out.key("serato_library_path").string_or_null(config.serato_library_path);
  out.key("sort_alphabetically").boolean(config.sort_alphabetically);
  out.key("download_destination_path").string_or_null(config.download_destination_path);
  out.key("soulseek_username").string_or_null(config.soulseek_username);
  out.key("slskd_port").number(static_cast<std::uint64_t>(config.slskd_port));
  out.key("slskd_host").string(config.slskd_host);
  out.key("soulseek_share_enabled").boolean(config.soulseek_share_enabled);
  out.key("soulseek_share_path").string_or_null(config.soulseek_share_path);
  out.key("installation_id").string_or_null(config.installation_id);
  out.key("onboarding_completed").boolean(config.onboarding_completed);
  return out.end_object().take();
}

}  // namespace

json::JsonText app_config_to_json(const AppConfig& config) {
  return write_app_config(config, json::JsonLayout::kCompact);
}

std::string app_config_to_file_text(const AppConfig& config) {
  return write_app_config(config, json::JsonLayout::kIndented).take();
}

}  // namespace tavix
