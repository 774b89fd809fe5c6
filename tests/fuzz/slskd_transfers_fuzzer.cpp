// Feeds arbitrary bodies to the readers of a user's transfer list and of an enqueue's reply.
// None may crash or read out of bounds; an entry found by id is one found by name, and each
// entry found carries the name asked for.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "download/slskd/transfer_entry.h"
#include "download/slskd/transfer_state.h"

namespace {

constexpr std::string_view kName = "@@x\\Music\\Courier\\Package.flac";
constexpr std::string_view kId = "0b6e5a1c-6f3d-4c59-9d8e-2f1a7b3c4d5e";

bool names_the_file(const nlohmann::json* entry) {
  const auto name = entry->find("filename");
  return name != entry->end() && name->is_string() && name->get<std::string>() == kName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavix::slskd;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return 0;

  const nlohmann::json* by_name = find_transfer_entry(reply, kName);
  const nlohmann::json* by_id = find_transfer_entry_by_id(reply, kName, kId);
  if (by_id != nullptr && by_name == nullptr) __builtin_trap();
  for (const nlohmann::json* entry : {by_name, by_id}) {
    if (entry == nullptr) continue;
    if (!names_the_file(entry)) __builtin_trap();
    static_cast<void>(transfer_progress(transfer_entry_state(*entry)));
  }
  static_cast<void>(enqueue_failed_for(reply, kName));
  static_cast<void>(enqueued_transfer_id(reply, kName));
  return 0;
}
