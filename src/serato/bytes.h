#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavix::serato {

// The raw content of a Serato file or of one of its fields.
using Bytes = std::vector<std::uint8_t>;
// A read-only view of raw content.
using ByteView = std::span<const std::uint8_t>;

}  // namespace tavix::serato
