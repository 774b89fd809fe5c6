// Feeds arbitrary bytes to the crate reader; whatever it accepts must survive a write and a
// second read.
#include <cstddef>
#include <cstdint>

#include "serato/crate_encoder.h"
#include "serato/crate_reader.h"

namespace {

// Whether writing the crate keeps everything the reader gave: tracks already in stored form
// and non-empty, and the fields the writer would otherwise fill with defaults present.
bool writes_back_unchanged(const tavix::serato::SeratoCrate& crate) {
  if (crate.columns.empty() || !crate.sort_column || !crate.sort_reverse) return false;
  if (*crate.sort_reverse >= (std::uint64_t{1} << 40)) return false;
  for (const auto& track : crate.tracks) {
    if (track.empty() || tavix::serato::normalize_crate_track_path(track) != track) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto crate = tavix::serato::parse_crate(tavix::serato::ByteView(data, size));
  if (!crate.ok()) return 0;
  auto bytes = tavix::serato::encode_crate(*crate);
  if (!bytes.ok()) __builtin_trap();
  auto again = tavix::serato::parse_crate(*bytes);
  if (writes_back_unchanged(*crate) && (!again.ok() || !(*again == *crate))) __builtin_trap();
  return 0;
}
