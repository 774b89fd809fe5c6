// Feeds arbitrary bytes to the crate order parser; whatever it accepts must serialize back to
// the same bytes, and the crate tree must only reorder its entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "serato/crate_order.h"
#include "serato/order_pref.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tavix::serato::ByteView input(data, size);
  auto pref = tavix::serato::parse_neworder_pref(input);
  if (!pref.ok()) return 0;
  const auto bytes = tavix::serato::serialize_neworder_pref(*pref);
  if (!std::equal(bytes.begin(), bytes.end(), input.begin(), input.end())) __builtin_trap();

  const auto ordered = tavix::serato::build_crate_order(*pref);
  std::vector<std::string> before = pref->entries;
  std::sort(before.begin(), before.end());
  before.erase(std::unique(before.begin(), before.end()), before.end());
  std::vector<std::string> after = ordered.entries;
  std::sort(after.begin(), after.end());
  if (before != after) __builtin_trap();
  return 0;
}
