/*
 * Turns a crate, or a bare track list under a default header, into crate data in a file or in
 * memory. The public functions all meet in write_crate_records, which writes the header, the sort
 * record, the columns and the tracks in that order and then finishes the writer. A record is a
 * tag, a 32-bit length and nested tagged fields. Since the writer only appends, each length is
 * computed before the first byte of its record goes out. A text that is too long ends the encoding
 * with an error, and the records before it may already be written.
 */
#include "serato/crate_encoder.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "serato/crate_codec.h"
#include "serato/file_io.h"
#include "serato/utf16.h"

namespace tavix::serato {

namespace {

// The largest text whose record length still fits the 32-bit length field.
constexpr std::size_t kMaxTextBytes = std::numeric_limits<std::uint32_t>::max() - 18;

// Counts two bytes per UTF-16 unit, so a character outside the basic plane takes four. The limit
// leaves room for the fixed 17 or 8 bytes that the sort and track records add, so those sums
// cannot overflow 32 bits.
Result<std::uint32_t> text_byte_length(std::string_view text) {
  const std::size_t bytes = 2 * utf16_units(text);
  if (bytes > kMaxTextBytes) {
    return make_error("Text too long for a crate record: " + std::to_string(bytes) + " bytes");
  }
  return static_cast<std::uint32_t>(bytes);
}

// The header has no length field, so no text is measured here and nothing can be refused.
void write_header(ByteWriter& writer, const SeratoCrate& crate) {
  write_tag(writer, "vrsn");
  write_byte(writer, 0);
  write_byte(writer, 0);
  write_utf16_text(writer, crate.version().value_or(std::string(kDefaultCrateVersion)));
  write_utf16_text(writer, kCrateHeaderText);
}

Status write_sort_record(ByteWriter& writer, const SeratoCrate& crate) {
  const std::string column = crate.sort_column.value_or(std::string(kDefaultSortColumn));
  auto length = text_byte_length(column);
  if (!length) return std::move(length).take_error();
  write_tag(writer, "osrt");
  // The 17 bytes are the `tvcn` tag and its length (8), the `brev` tag (4) and its value (5). A
  // column name of 4 units takes 8 bytes and gives 25.
  write_u32_be(writer, 17 + *length);
  write_tag(writer, "tvcn");
  write_u32_be(writer, *length);
  write_utf16_text(writer, column);
  write_tag(writer, "brev");
  write_brev_value(writer, crate.sort_reverse.value_or(kDefaultSortReverse));
  return {};
}

// The width of the crate's column at `index`: its own, else the default.
std::string_view column_width(const SeratoCrate& crate, std::size_t index) {
  if (index < crate.column_widths.size() && !crate.column_widths[index].empty()) {
    return crate.column_widths[index];
  }
  return kDefaultColumnWidth;
}

Status write_column_record(ByteWriter& writer, std::string_view column, std::string_view width) {
  auto length = text_byte_length(column);
  if (!length) return std::move(length).take_error();
  auto width_length = text_byte_length(width);
  if (!width_length) return std::move(width_length).take_error();
  // Two texts that each pass the limit can still exceed 32 bits together, hence the 64-bit sum.
  // The 16 covers two tags and two lengths: a name of 8 bytes and a width of 4 give 28.
  const std::uint64_t record_length = std::uint64_t{16} + *length + *width_length;
  if (record_length > std::numeric_limits<std::uint32_t>::max()) {
    return make_error("Text too long for a crate record: " +
                      std::to_string(std::uint64_t{*length} + *width_length) + " bytes");
  }
  // All checks are done by now, so a refused column leaves no half-written record behind.
  write_tag(writer, "ovct");
  write_u32_be(writer, static_cast<std::uint32_t>(record_length));
  write_tag(writer, "tvcn");
  write_u32_be(writer, *length);
  write_utf16_text(writer, column);
  write_tag(writer, "tvcw");
  write_u32_be(writer, *width_length);
  write_utf16_text(writer, width);
  return {};
}

Status write_track_record(ByteWriter& writer, std::string_view track) {
  // A scan's paths are almost always stored form already: no copy for them.
  std::string normalized;
  // A view of either `track` or `normalized`; the latter is declared outside the branch so that it
  // lives until the text is written.
  std::string_view stored = track;
  if (!is_stored_crate_track_path(track)) {
    normalized = normalize_crate_track_path(track);
    stored = normalized;
  }
  // Measured on the stored form, because normalizing can change the length.
  auto length = text_byte_length(stored);
  if (!length) return std::move(length).take_error();
  write_tag(writer, "otrk");
  // The 8 covers the `ptrk` tag and its length field. A stored path of 10 ASCII characters takes
  // 20 bytes, so `otrk` says 28 and `ptrk` says 20.
  write_u32_be(writer, 8 + *length);
  write_tag(writer, "ptrk");
  write_u32_be(writer, *length);
  write_utf16_text(writer, stored);
  return {};
}

// `header` gives everything but the tracks.
Status write_crate_records(const SeratoCrate& header, std::span<const std::string> tracks,
                           ByteWriter& writer) {
  write_header(writer, header);
  if (auto status = write_sort_record(writer, header); !status) return status;
  const std::vector<std::string> columns = crate_columns(header);
  // Widths belong to columns by position; a missing or empty one is replaced by the default
  // without shifting the others.
  for (std::size_t index = 0; index < columns.size(); ++index) {
    const std::string_view width = column_width(header, index);
    if (auto status = write_column_record(writer, columns[index], width); !status) return status;
  }
  for (const std::string& track : tracks) {
    if (auto status = write_track_record(writer, track); !status) return status;
  }
  // A write error shows up only here, and in file mode the last partly filled buffer is written
  // out here.
  return writer.finish();
}

// At least the encoded size (UTF-16 never takes more than twice the UTF-8 bytes), so that
// the bytes grow in one allocation.
std::size_t encoded_size_bound(const SeratoCrate& header, std::span<const std::string> tracks) {
  std::size_t bound = 256 + 2 * header.sort_column.value_or("").size();
  for (const std::string& column : header.columns) bound += 32 + 2 * column.size();
  for (const std::string& width : header.column_widths) bound += 2 * width.size();
  // The 16 is the fixed part of a track record, two tags and two lengths. A path of 30 bytes adds
  // 76 to the bound.
  for (const std::string& track : tracks) bound += 16 + 2 * track.size();
  return bound;
}

Status write_crate_file(const SeratoCrate& header, std::span<const std::string> tracks,
                        const std::filesystem::path& path) {
  auto file = create_for_writing(path);
  if (!file) return std::move(file).take_error();
  // The writer takes over the file handle and owns it for the rest of the call.
  ByteWriter writer(std::move(*file));
  return write_crate_records(header, tracks, writer);
}

Status encode_crate_bytes(const SeratoCrate& header, std::span<const std::string> tracks,
                          Bytes& bytes) {
  // Clearing keeps the capacity, so a vector used for one crate after another rarely has to grow.
  // After an error it holds the records encoded so far.
  bytes.clear();
  bytes.reserve(encoded_size_bound(header, tracks));
  ByteWriter writer(bytes);
  return write_crate_records(header, tracks, writer);
}

Result<Bytes> encode_crate_bytes(const SeratoCrate& header, std::span<const std::string> tracks) {
  Bytes bytes;
  if (auto status = encode_crate_bytes(header, tracks, bytes); !status) {
    return std::move(status).take_error();
  }
  return bytes;
}

}  // namespace

Status write_crate(const SeratoCrate& crate, const std::filesystem::path& path) {
  // The tracks travel apart from the header, which lets the default variants pass a caller's span
  // without copying it into a crate.
  return write_crate_file(crate, crate.tracks, path);
}

Result<Bytes> encode_crate(const SeratoCrate& crate) {
  return encode_crate_bytes(crate, crate.tracks);
}

Status write_default_crate(std::span<const std::string> tracks, const std::filesystem::path& path) {
  // The empty crate serves only as the header; the track records come from `tracks`.
  return write_crate_file(SeratoCrate{}, tracks, path);
}

Result<Bytes> encode_default_crate(std::span<const std::string> tracks) {
  return encode_crate_bytes(SeratoCrate{}, tracks);
}

// Replaces the content of `out` but reuses its memory, for callers that encode many crates in a
// row.
Status encode_default_crate(std::span<const std::string> tracks, Bytes& out) {
  return encode_crate_bytes(SeratoCrate{}, tracks, out);
}

}  // namespace tavix::serato
