#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "serato/bytes.h"

namespace tavix::serato {

// Size of the buffer between the crate codec and the file.
inline constexpr std::size_t kFileBufferSize = 8192;

// Reads bytes in order from a file (through an 8192-byte buffer) or from memory.
class ByteReader {
 public:
  explicit ByteReader(ByteView memory);
  explicit ByteReader(platform::FileHandle file);

  // Appends up to `count` bytes to `out` and returns how many came; fewer only at the end.
  // Grows `out` only by what was actually read, so a huge count in a corrupt file never
  // turns into a huge allocation.
  Result<std::size_t> read_into(std::size_t count, Bytes& out);

 private:
  Status refill();

  platform::FileHandle file_;
  Bytes buffer_;
  ByteView pending_;
};

// Appends bytes to a file (through an 8192-byte buffer) or to memory; after the first write
// error nothing more is written and finish() reports that error.
class ByteWriter {
 public:
  explicit ByteWriter(Bytes& memory);
  explicit ByteWriter(platform::FileHandle file);

  void append(ByteView bytes);
  // Appends a text as UTF-16BE, encoded straight into the memory or the buffer.
  void append_utf16(std::string_view text);
  // Writes out what is buffered; the first write error, if any.
  Status finish();

 private:
  void flush_buffer();

  Bytes* memory_ = nullptr;
  platform::FileHandle file_;
  Bytes buffer_;
  std::optional<Error> error_;
};

// Exactly `count` bytes, or nothing when the input ended before the first one (always for 0).
Result<std::optional<Bytes>> read_exact_bytes(ByteReader& reader, std::size_t count);
// A 4-byte tag as text, or nothing at the end of the input.
Result<std::optional<std::string>> read_tag(ByteReader& reader);
// Succeeds when the next tag is `tag`.
Status expect_tag(ByteReader& reader, std::string_view tag);
// Succeeds when the next byte is `byte`.
Status expect_byte(ByteReader& reader, std::uint8_t byte);
// An unsigned 32-bit big-endian number.
Result<std::uint32_t> read_u32_be(ByteReader& reader);
// The five bytes after "brev" as one big-endian number.
Result<std::uint64_t> read_brev_value(ByteReader& reader);
// `count` bytes of UTF-16BE text.
Result<std::string> read_utf16_text(ByteReader& reader, std::size_t count);
// Succeeds when the next 50 bytes are the crate header's fixed text.
Status expect_header_text(ByteReader& reader);

// Appends a 4-byte tag.
void write_tag(ByteWriter& writer, std::string_view tag);
// Appends an unsigned 32-bit big-endian length.
void write_u32_be(ByteWriter& writer, std::uint32_t value);
// Appends one byte.
void write_byte(ByteWriter& writer, std::uint8_t byte);
// Appends the low 40 bits of the sort direction value, big-endian.
void write_brev_value(ByteWriter& writer, std::uint64_t value);
// Appends a text as UTF-16BE.
void write_utf16_text(ByteWriter& writer, std::string_view text);

}  // namespace tavix::serato
