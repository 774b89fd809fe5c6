#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tavix::serato::testing {

// The pieces joined in order.
inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> pieces) {
  std::vector<std::uint8_t> out;
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// The bytes of an ASCII text, such as a tag.
inline std::vector<std::uint8_t> ascii(std::string_view text) { return {text.begin(), text.end()}; }

// An unsigned 32-bit big-endian length.
inline std::vector<std::uint8_t> u32_be(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// ASCII text as UTF-16BE, spelled out without the codec under test.
inline std::vector<std::uint8_t> wide(std::string_view ascii_text) {
  std::vector<std::uint8_t> out;
  for (char c : ascii_text) {
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

// The 64-byte crate header.
inline std::vector<std::uint8_t> crate_header(std::string_view version = "81.0") {
  return concat({ascii("vrsn"), {0, 0}, wide(version), wide("/Serato ScratchLive Crate")});
}

// A well-formed sort record.
inline std::vector<std::uint8_t> sort_record(std::string_view column,
                                             std::vector<std::uint8_t> reverse = {0, 0, 0, 1, 0}) {
  const auto length = static_cast<std::uint32_t>(2 * column.size());
  return concat({ascii("osrt"), u32_be(17 + length), ascii("tvcn"), u32_be(length), wide(column),
                 ascii("brev"), reverse});
}

// A well-formed column record, of width "0" unless another is given.
inline std::vector<std::uint8_t> column_record(std::string_view column,
                                               std::string_view width = "0") {
  const auto length = static_cast<std::uint32_t>(2 * column.size());
  const auto width_length = static_cast<std::uint32_t>(2 * width.size());
  return concat({ascii("ovct"), u32_be(16 + length + width_length), ascii("tvcn"), u32_be(length),
                 wide(column), ascii("tvcw"), u32_be(width_length), wide(width)});
}

// A track record around path bytes that are already UTF-16BE.
inline std::vector<std::uint8_t> track_record(const std::vector<std::uint8_t>& path_bytes) {
  const auto length = static_cast<std::uint32_t>(path_bytes.size());
  return concat({ascii("otrk"), u32_be(8 + length), ascii("ptrk"), u32_be(length), path_bytes});
}

// The 243 bytes of a crate written from a new record.
inline std::vector<std::uint8_t> default_crate_bytes() {
  return concat({crate_header(), sort_record("song"), column_record("song"),
                 column_record("artist"), column_record("album"), column_record("length")});
}

}  // namespace tavix::serato::testing
