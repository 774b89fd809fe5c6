// Feeds arbitrary UTF-8 text to both bookkeeping readers; whatever they accept must be written and
// read back to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/utf8.h"
#include "serato/bookkeeping_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Both files are checked to be UTF-8 before they are parsed.
  if (!tavix::is_valid_utf8(text)) return 0;
  if (auto manifest = tavix::serato::parse_manifest(text); manifest.ok()) {
    auto again = tavix::serato::parse_manifest(tavix::serato::manifest_to_text(*manifest));
    if (!again.ok() || !(*again == *manifest)) __builtin_trap();
  }
  if (auto references = tavix::serato::parse_crate_references(text); references.ok()) {
    auto again =
        tavix::serato::parse_crate_references(tavix::serato::crate_references_to_text(*references));
    if (!again.ok() || !(*again == *references)) __builtin_trap();
  }
  return 0;
}
