// Feeds arbitrary UTF-8 text to the settings reader (the JSON text reader with the AppConfig
// record); whatever it accepts must be written and read back to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/app_config.h"
#include "lib/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The settings file is checked to be UTF-8 before it is parsed.
  if (!tavix::is_valid_utf8(text)) return 0;
  auto config = tavix::parse_app_config(text);
  if (!config.ok()) return 0;
  auto again = tavix::parse_app_config(tavix::app_config_to_file_text(*config));
  if (!again.ok() || !(*again == *config)) __builtin_trap();
  return 0;
}
