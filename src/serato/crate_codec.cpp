/*
 * Reads and writes the building blocks of crate data: four-byte tags, single bytes, big-endian
 * numbers and UTF-16BE text. ByteReader and ByteWriter hide whether the bytes live in a file or in
 * memory, and the free functions work only through them. Reads go through read_exact_bytes, which
 * tells a clean end of input from a value cut short; its callers decide whether a clean end is an
 * error. Writes report nothing themselves: the writer keeps its first error until finish(), which
 * also sends the last buffered bytes to the file.
 */
#include "serato/crate_codec.h"

#include <algorithm>
#include <utility>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "serato/crate_file.h"
#include "serato/utf16.h"

namespace tavix::serato {

namespace {

// These are 25 UTF-16 units of two bytes. The size has to match kCrateHeaderText in UTF-16, or
// expect_header_text could not succeed.
constexpr std::size_t kCrateHeaderTextBytes = 50;

// A tag from a corrupt file can hold arbitrary bytes and ends up in error messages, so it is made
// valid UTF-8 first.
std::string as_text(const Bytes& bytes) {
  return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// The whole view is pending from the start. It is not copied, so the memory must outlive the
// reader.
ByteReader::ByteReader(ByteView memory) : pending_(memory) {}

// The buffer gets its full size at once because refill() reads into its elements; nothing is
// pending until the first read.
ByteReader::ByteReader(platform::FileHandle file)
    : file_(std::move(file)), buffer_(kFileBufferSize) {}

// Call it only when nothing is pending, since it overwrites the buffer that `pending_` points
// into. If `pending_` is still empty afterwards, the input has ended; for a memory reader that is
// the case at once.
Status ByteReader::refill() {
  if (!file_.is_open()) return {};
  auto count = platform::read_some(file_, std::as_writable_bytes(std::span(buffer_)));
  if (!count) return count.take_error();
  pending_ = ByteView(buffer_.data(), *count);
  return {};
}

Result<std::size_t> ByteReader::read_into(std::size_t count, Bytes& out) {
  std::size_t obtained = 0;
  out.reserve(out.size() + std::min(count, pending_.size()));
  // With 8 bytes wanted and 3 pending, the first round takes 3 and the second refills and takes up
  // to 5. A short read from the file is thus not mistaken for the end.
  while (obtained < count) {
    if (pending_.empty()) {
      if (auto status = refill(); !status) return std::move(status).take_error();
      if (pending_.empty()) break;
    }
    const std::size_t take = std::min(count - obtained, pending_.size());
    out.insert(out.end(), pending_.begin(), pending_.begin() + take);
    pending_ = pending_.subspan(take);
    obtained += take;
  }
  return obtained;
}

// The bytes go after what the vector already holds, and the vector must outlive the writer. A set
// `memory_` is what marks memory mode in the other methods.
ByteWriter::ByteWriter(Bytes& memory) : memory_(&memory) {}

ByteWriter::ByteWriter(platform::FileHandle file) : file_(std::move(file)) {
  // Reserved, not resized: the buffer's size counts the bytes that wait to be written.
  buffer_.reserve(kFileBufferSize);
}

void ByteWriter::append(ByteView bytes) {
  if (error_) return;
  if (memory_ != nullptr) {
    memory_->insert(memory_->end(), bytes.begin(), bytes.end());
    return;
  }
  // The buffer is never left full, so each round has room for at least one byte. With 8190 bytes
  // buffered and 5 given, 2 fill the buffer, which is flushed, and 3 start the next one.
  while (!bytes.empty() && !error_) {
    const std::size_t take = std::min(kFileBufferSize - buffer_.size(), bytes.size());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + take);
    bytes = bytes.subspan(take);
    if (buffer_.size() == kFileBufferSize) flush_buffer();
  }
}

void ByteWriter::append_utf16(std::string_view text) {
  if (error_) return;
  if (memory_ != nullptr) {
    append_utf16_be(text, *memory_);
    return;
  }
  // At most two bytes per byte of UTF-8: flushed first when that might not fit.
  if (buffer_.size() + 2 * text.size() > kFileBufferSize) flush_buffer();
  if (error_) return;
  // A text of more than 4096 bytes might not fit even an empty buffer, so it is encoded separately
  // and append() splits it.
  if (2 * text.size() > kFileBufferSize) {
    append(encode_utf16_be(text));
    return;
  }
  append_utf16_be(text, buffer_);
  if (buffer_.size() == kFileBufferSize) flush_buffer();
}

void ByteWriter::flush_buffer() {
  if (error_ || buffer_.empty()) return;
  if (auto written = platform::write_all(file_, std::as_bytes(std::span(buffer_))); !written)
    error_ = written.take_error();
  // Cleared after a failed write too; `error_` then turns later appends into no-ops, so nothing is
  // written after the gap.
  buffer_.clear();
}

Status ByteWriter::finish() {
  if (memory_ == nullptr) flush_buffer();
  if (error_) return *error_;
  return {};
}

Result<std::optional<Bytes>> read_exact_bytes(ByteReader& reader, std::size_t count) {
  if (count == 0) return std::optional<Bytes>();
  Bytes bytes;
  auto obtained = reader.read_into(count, bytes);
  if (!obtained) return std::move(obtained).take_error();
  if (*obtained == 0) return std::optional<Bytes>();
  // Wanting 4 bytes and getting 2 is an error, while getting none is a clean end.
  if (*obtained < count) {
    return make_error("Expected to read " + std::to_string(count) + " bytes, but read only " +
                      std::to_string(*obtained));
  }
  return std::optional<Bytes>(std::move(bytes));
}

Result<std::optional<std::string>> read_tag(ByteReader& reader) {
  auto bytes = read_exact_bytes(reader, 4);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return std::optional<std::string>();
  return std::optional<std::string>(as_text(**bytes));
}

// The four bytes are consumed even when they differ, so a caller cannot try another tag on them
// afterwards.
Status expect_tag(ByteReader& reader, std::string_view tag) {
  auto found = read_tag(reader);
  if (!found) return std::move(found).take_error();
  if (!*found) return make_error("Expected '" + std::string(tag) + "', but found EOF");
  if (**found != tag) {
    return make_error("Expected '" + std::string(tag) + "' but found '" + **found + "'");
  }
  return {};
}

Status expect_byte(ByteReader& reader, std::uint8_t byte) {
  auto found = read_exact_bytes(reader, 1);
  if (!found) return std::move(found).take_error();
  if (!*found) return make_error("Expected a byte but found EOF");
  const std::uint8_t value = (**found)[0];
  if (value != byte) {
    return make_error("Expected byte " + std::to_string(byte) + " but found " +
                      std::to_string(value));
  }
  return {};
}

Result<std::uint32_t> read_u32_be(ByteReader& reader) {
  auto bytes = read_exact_bytes(reader, 4);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return make_error("Expected 4 bytes but found EOF");
  std::uint32_t value = 0;
  // The first byte ends up highest: 00 00 01 02 gives 258.
  for (const std::uint8_t byte : **bytes) value = (value << 8) | byte;
  return value;
}

Result<std::uint64_t> read_brev_value(ByteReader& reader) {
  auto bytes = read_exact_bytes(reader, 5);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return make_error("Expected bytes but found EOF");
  std::uint64_t value = 0;
  for (const std::uint8_t byte : **bytes) value = (value << 8) | byte;
  return value;
}

Result<std::string> read_utf16_text(ByteReader& reader, std::size_t count) {
  auto bytes = read_exact_bytes(reader, count);
  if (!bytes) return std::move(bytes).take_error();
  if (!*bytes) return make_error("Expected UTF-16 bytes but found EOF");
  return decode_utf16_be(**bytes);
}

Status expect_header_text(ByteReader& reader) {
  auto bytes = read_exact_bytes(reader, kCrateHeaderTextBytes);
  if (!bytes) return std::move(bytes).take_error();
  const std::string expected(kCrateHeaderText);
  if (!*bytes) return make_error("Expected '" + expected + "', but found EOF");
  auto text = decode_utf16_be(**bytes);
  if (!text) return std::move(text).take_error();
  if (*text != expected) return make_error("Expected '" + expected + "' but found '" + *text + "'");
  return {};
}

// The length is not checked here; read_tag expects exactly four bytes.
void write_tag(ByteWriter& writer, std::string_view tag) {
  writer.append(ByteView(reinterpret_cast<const std::uint8_t*>(tag.data()), tag.size()));
}

void write_u32_be(ByteWriter& writer, std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
      static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  writer.append(bytes);
}

void write_byte(ByteWriter& writer, std::uint8_t byte) { writer.append(ByteView(&byte, 1)); }

void write_brev_value(ByteWriter& writer, std::uint64_t value) {
  std::uint8_t bytes[5];
  // Byte 0 takes bits 32 to 39 and byte 4 the lowest eight, which mirrors read_brev_value. The
  // value 256 becomes 00 00 00 01 00.
  for (int i = 0; i < 5; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * (4 - i)));
  writer.append(bytes);
}

void write_utf16_text(ByteWriter& writer, std::string_view text) { writer.append_utf16(text); }

}  // namespace tavix::serato
