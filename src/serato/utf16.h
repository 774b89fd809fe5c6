#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "serato/bytes.h"

namespace tavix::serato {

// The UTF-16 big-endian bytes of a UTF-8 text, without a byte-order mark; ill-formed UTF-8
// is encoded as U+FFFD.
Bytes encode_utf16_be(std::string_view text);
// The same bytes, appended to `out`.
void append_utf16_be(std::string_view text, Bytes& out);

// The UTF-8 text of UTF-16 big-endian bytes; fails on an odd length or an unpaired surrogate.
Result<std::string> decode_utf16_be(ByteView bytes);

// The number of UTF-16 code units `encode_utf16_be` writes for the text.
std::size_t utf16_units(std::string_view text);

}  // namespace tavix::serato
