#include "lib/settings.h"

#include "lib/app_identity.h"
#include "lib/durable_files.h"
#include "lib/file_io.h"
#include "lib/utf8.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix {

namespace {

constexpr const char* kConfigFileName = "config.json";
// Far above any real settings file; a link to /dev/zero or a huge file is refused.
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

}  // namespace

Result<std::filesystem::path> app_data_dir() {
  auto data_dir = platform::user_data_dir();
  if (!data_dir) return make_error("unknown path");
  return *data_dir / platform::path_from_utf8(std::string(kAppIdentifier));
}

Result<AppConfig> load_config(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / platform::path_from_utf8(kConfigFileName);
  if (auto info = platform::info_at(path); !info) {
    // Only a missing file means defaults; any other failure could hide a real file, and a
    // caller that writes back would then replace the user's settings.
    if (info.error().not_found()) return AppConfig{};
    return info.take_error();
  }
  auto text = read_bounded_text_file(path, kMaxConfigBytes);
  if (!text) return std::move(text).take_error();
  return parse_app_config(*text);
}

Status write_config(const std::filesystem::path& dir, const AppConfig& config) {
  const std::filesystem::path path = dir / platform::path_from_utf8(kConfigFileName);
  const std::string text = app_config_to_file_text(config);
  // A file that load_config refuses would fail every later read until a smaller one is saved.
  if (text.size() > kMaxConfigBytes) {
    return make_error("'" + to_valid_utf8(platform::path_to_utf8(path)) +
                      "' would be larger than " + std::to_string(kMaxConfigBytes) + " bytes");
  }
  if (Status created = make_directories(dir); !created) return created;
  return replace_file_atomically(path, text);
}

Result<AppConfig> Settings::load() {
  std::lock_guard lock(file_mutex_);
  auto dir = app_data_dir();
  if (!dir) return std::move(dir).take_error();
  return load_config(*dir);
}

Status Settings::save(const AppConfig& config) {
  std::lock_guard lock(file_mutex_);
  auto dir = app_data_dir();
  if (!dir) return std::move(dir).take_error();
  return write_config(*dir, config);
}

Result<AppConfig> Settings::update(const std::function<Status(AppConfig&)>& change) {
  std::lock_guard lock(file_mutex_);
  auto dir = app_data_dir();
  if (!dir) return std::move(dir).take_error();
  auto config = load_config(*dir);
  if (!config) return config;
  if (Status changed = change(*config); !changed) return std::move(changed).take_error();
  if (Status written = write_config(*dir, *config); !written)
    return std::move(written).take_error();
  return config;
}

}  // namespace tavix
