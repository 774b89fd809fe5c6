// Feeds arbitrary bodies to the reader of a search record (the reply to a search's GET) that
// ends the wait after a stop. It may not crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "download/slskd/soulseek_candidate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const nlohmann::json search = nlohmann::json::parse(body, nullptr, false);
  if (search.is_discarded()) return 0;
  const bool complete = tavix::slskd::search_is_complete(search);
  // Only the literal true ends the wait.
  if (complete &&
      !(search.is_object() && search.contains("isComplete") && search["isComplete"] == true)) {
    __builtin_trap();
  }
  return 0;
}
