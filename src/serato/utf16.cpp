/*
 * Converts between UTF-8 text and UTF-16BE bytes, and counts units without converting. Both
 * directions size their output for the worst case, write through a raw pointer and cut the unused
 * tail at the end, so the size bounds must hold for every input. Encoding replaces ill-formed
 * input, while decoding fails on it.
 */
#include "serato/utf16.h"

#include "lib/utf8.h"

namespace tavix::serato {

namespace {

constexpr char32_t kFirstNonBmp = 0x10000;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

Bytes encode_utf16_be(std::string_view text) {
  Bytes out;
  append_utf16_be(text, out);
  return out;
}

void append_utf16_be(std::string_view text, Bytes& out) {
  // Each UTF-8 byte yields at most two bytes here, so one resize covers the whole text.
  const std::size_t start = out.size();
  out.resize(start + text.size() * 2);
  // Taken after the resize, which may move the buffer; `out` must not grow again while this
  // pointer is in use.
  std::uint8_t* write = out.data() + start;
  const auto put_unit = [&write](char32_t unit) {
    *write++ = static_cast<std::uint8_t>(unit >> 8);
    *write++ = static_cast<std::uint8_t>(unit & 0xFF);
  };
  std::size_t offset = 0;
  while (offset < text.size()) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
      put_unit(byte);
      ++offset;
      continue;
    }
    const char32_t code_point = next_code_point(text, offset);
    if (code_point < kFirstNonBmp) {
      put_unit(code_point);
    } else {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
      // give 0xDE00.
      const char32_t value = code_point - kFirstNonBmp;
      put_unit(0xD800 + (value >> 10));
      put_unit(0xDC00 + (value & 0x3FF));
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
}

Result<std::string> decode_utf16_be(ByteView bytes) {
  // Checked before halving, which would silently drop the odd last byte.
  if (bytes.size() % 2 != 0) return make_error("UTF-16 byte length must be even");
  const std::size_t unit_count = bytes.size() / 2;
  // Written straight into a buffer that is large enough (a unit becomes at most three bytes, a
  // pair four): crate files hold hundreds of thousands of track paths.
  std::string out(unit_count * 3, '\0');
  char* write = out.data();
  const auto unit_at = [&](std::size_t index) {
    return static_cast<char32_t>((bytes[2 * index] << 8) | bytes[2 * index + 1]);
  };
  for (std::size_t i = 0; i < unit_count; ++i) {
    const char32_t unit = unit_at(i);
    if (unit < 0x80) {
      *write++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *write++ = static_cast<char>(0xC0 | (unit >> 6));
      *write++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (!is_high_surrogate(unit) && !is_low_surrogate(unit)) {
      *write++ = static_cast<char>(0xE0 | (unit >> 12));
      *write++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *write++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      // A low surrogate may not come first, and a high one needs a low one right after it. The
      // bounds test precedes the lookahead so that unit_at stays inside the input.
      if (is_low_surrogate(unit) || i + 1 >= unit_count || !is_low_surrogate(unit_at(i + 1))) {
        return make_error("invalid utf-16: lone surrogate found");
      }
      // The increment consumes the second half of the pair, so the loop continues after it. 0xD83D
      // and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
      const char32_t code_point = kFirstNonBmp + ((unit - 0xD800) << 10) + (unit_at(++i) - 0xDC00);
      *write++ = static_cast<char>(0xF0 | (code_point >> 18));
      *write++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
      *write++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
      *write++ = static_cast<char>(0x80 | (code_point & 0x3F));
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

// Has to apply the same split at 0x10000 as the encoder to agree with it: "a" followed by U+1F600
// counts 1 + 2 = 3 units.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  std::size_t offset = 0;
  while (offset < text.size()) units += next_code_point(text, offset) < kFirstNonBmp ? 1 : 2;
  return units;
}

}  // namespace tavix::serato
