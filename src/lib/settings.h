#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include "base/result.h"
#include "lib/app_config.h"

namespace tavix {

// The per-user app data folder: the user's data folder joined with the app identifier. It is
// neither created nor checked. Error: "unknown path".
Result<std::filesystem::path> app_data_dir();

// Reads "config.json" in `dir`; a missing file gives the defaults and creates nothing.
Result<AppConfig> load_config(const std::filesystem::path& dir);

// Creates `dir` when needed and replaces "config.json" in it with `config`. A record whose
// file would be larger than load_config reads is refused ("'{path}' would be larger than
// {limit} bytes") and the file stays as it was.
Status write_config(const std::filesystem::path& dir, const AppConfig& config);

// The one way the program reads and writes "config.json": every read-modify-write holds one
// process-wide lock, so two commands cannot erase each other's keys.
class Settings {
 public:
  Result<AppConfig> load();
  Status save(const AppConfig& config);
  // Loads, lets `change` edit the record, and writes it back, all under the lock. When
  // `change` fails nothing is written and its error is returned.
  Result<AppConfig> update(const std::function<Status(AppConfig&)>& change);

 private:
  // Guards "config.json" against interleaved read-modify-write sequences of this process.
  std::mutex file_mutex_;
};

}  // namespace tavix
