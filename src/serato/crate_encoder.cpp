#include "serato/crate_encoder.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "serato/file_io.h"
#include "serato/io.h"
#include "serato/utf16.h"

namespace tavix::serato {

namespace {

// The largest text whose record length still fits the 32-bit length field.
constexpr std::size_t kMaxTextBytes = std::numeric_limits<std::uint32_t>::max() - 18;

Result<std::uint32_t> text_byte_length(std::string_view text) {
  const std::size_t bytes = 2 * utf16_units(text);
  if (bytes > kMaxTextBytes) {
    return make_error("Text too long for a crate record: " + std::to_string(bytes) + " bytes");
  }
  return static_cast<std::uint32_t>(bytes);
}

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
  write_u32_be(writer, 17 + *length);
  write_tag(writer, "tvcn");
  write_u32_be(writer, *length);
  write_utf16_text(writer, column);
  write_tag(writer, "brev");
  write_brev_value(writer, crate.sort_reverse.value_or(kDefaultSortReverse));
  return {};
}

Status write_column_record(ByteWriter& writer, std::string_view column) {
  auto length = text_byte_length(column);
  if (!length) return std::move(length).take_error();
  write_tag(writer, "ovct");
  write_u32_be(writer, 18 + *length);
  write_tag(writer, "tvcn");
  write_u32_be(writer, *length);
  write_utf16_text(writer, column);
  write_tag(writer, "tvcw");
  write_u32_be(writer, 2);
  write_utf16_text(writer, "0");
  return {};
}

Status write_track_record(ByteWriter& writer, std::string_view track) {
  const std::string stored = normalize_crate_track_path(track);
  auto length = text_byte_length(stored);
  if (!length) return std::move(length).take_error();
  write_tag(writer, "otrk");
  write_u32_be(writer, 8 + *length);
  write_tag(writer, "ptrk");
  write_u32_be(writer, *length);
  write_utf16_text(writer, stored);
  return {};
}

Status write_crate_records(const SeratoCrate& crate, ByteWriter& writer) {
  write_header(writer, crate);
  if (auto status = write_sort_record(writer, crate); !status) return status;
  for (const std::string& column : crate_columns(crate)) {
    if (auto status = write_column_record(writer, column); !status) return status;
  }
  for (const std::string& track : crate.tracks) {
    if (auto status = write_track_record(writer, track); !status) return status;
  }
  return writer.finish();
}

}  // namespace

Status write_crate(const SeratoCrate& crate, const std::filesystem::path& path) {
  auto file = create_for_writing(path);
  if (!file) return std::move(file).take_error();
  ByteWriter writer(std::move(*file));
  return write_crate_records(crate, writer);
}

Result<Bytes> encode_crate(const SeratoCrate& crate) {
  Bytes bytes;
  ByteWriter writer(bytes);
  if (auto status = write_crate_records(crate, writer); !status) {
    return std::move(status).take_error();
  }
  return bytes;
}

}  // namespace tavix::serato
