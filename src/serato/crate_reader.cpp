/*
 * Decodes a crate, from a file or from memory, in one forward pass over a ByteReader. The header
 * must come first; after it, each tag selects the function that reads the rest of that record, so
 * those functions start just behind a tag already consumed. Sort and column records may come in
 * any order until the first track record hands control to the track loop. The first error ends the
 * pass, and the crate filled so far is dropped.
 */
#include "serato/crate_reader.h"

#include <cstdint>
#include <string>
#include <utility>

#include "lib/file_io.h"
#include "serato/crate_codec.h"

namespace tavix::serato {

namespace {

// Passes a failed step's error on from inside a reading function.
#define TAVIX_TRY(expression)                    \
  do {                                           \
    if (auto status_ = (expression); !status_) { \
      return std::move(status_).take_error();    \
    }                                            \
  } while (false)

// The text of a length check that failed: the signed difference, then both lengths.
Error length_mismatch(std::string_view record, std::string_view inner, std::int64_t expected,
                      std::uint32_t outer_length, std::uint32_t inner_length) {
  // Widened to signed 64 bits before subtracting, so an outer length of 4 and an inner length of
  // 10 are reported as -6 instead of a huge unsigned number.
  const std::int64_t difference =
      static_cast<std::int64_t>(outer_length) - static_cast<std::int64_t>(inner_length);
  return make_error("Expected (" + std::string(record) + " - " + std::string(inner) + ") == " +
                    std::to_string(expected) + ", but found " + std::to_string(difference) + " (" +
                    std::string(record) + " = " + std::to_string(outer_length) + ", " +
                    std::string(inner) + " = " + std::to_string(inner_length) + ")");
}

bool difference_is(std::uint32_t outer_length, std::uint32_t inner_length, std::int64_t expected) {
  return static_cast<std::int64_t>(outer_length) - static_cast<std::int64_t>(inner_length) ==
         expected;
}

Status read_header(ByteReader& reader, SeratoCrate& crate) {
  TAVIX_TRY(expect_tag(reader, "vrsn"));
  TAVIX_TRY(expect_byte(reader, 0));
  TAVIX_TRY(expect_byte(reader, 0));
  // The version field has no length of its own: it is 8 bytes, the 4 UTF-16 units that
  // set_crate_version demands.
  auto version = read_utf16_text(reader, 8);
  if (!version) return std::move(version).take_error();
  TAVIX_TRY(set_crate_version(crate, *version));
  return expect_header_text(reader);
}

// Reads the rest of an "osrt" record. A later record of this kind overwrites the column and
// direction of an earlier one.
Status read_sort_record(ByteReader& reader, SeratoCrate& crate) {
  auto record_length = read_u32_be(reader);
  if (!record_length) return std::move(record_length).take_error();
  TAVIX_TRY(expect_tag(reader, "tvcn"));
  auto name_length = read_u32_be(reader);
  if (!name_length) return std::move(name_length).take_error();
  auto column = read_utf16_text(reader, *name_length);
  if (!column) return std::move(column).take_error();
  crate.sort_column = std::move(*column);
  TAVIX_TRY(expect_tag(reader, "brev"));
  auto reverse = read_brev_value(reader);
  if (!reverse) return std::move(reverse).take_error();
  crate.sort_reverse = *reverse;
  // The 17 bytes besides the name are the "tvcn" tag (4), the name length (4), the "brev" tag (4)
  // and its value (5). For "song", 8 bytes in UTF-16, the record length must be 25.
  if (!difference_is(*record_length, *name_length, 17)) {
    return length_mismatch("osrt", "tvcn", 17, *record_length, *name_length);
  }
  return {};
}

// Reads the rest of an "ovct" record. Success appends one name and one width, which keeps
// `columns` and `column_widths` aligned by index.
Status read_column_record(ByteReader& reader, SeratoCrate& crate) {
  auto record_length = read_u32_be(reader);
  if (!record_length) return std::move(record_length).take_error();
  TAVIX_TRY(expect_tag(reader, "tvcn"));
  auto name_length = read_u32_be(reader);
  if (!name_length) return std::move(name_length).take_error();
  auto column = read_utf16_text(reader, *name_length);
  if (!column) return std::move(column).take_error();
  crate.columns.push_back(std::move(*column));
  TAVIX_TRY(expect_tag(reader, "tvcw"));
  auto width_length = read_u32_be(reader);
  if (!width_length) return std::move(width_length).take_error();
  // Serato keeps the width the user gave a column ("0" is automatic) as text.
  auto width = read_utf16_text(reader, *width_length);
  if (!width) return std::move(width).take_error();
  crate.column_widths.push_back(std::move(*width));
  // Two tags and two length fields make 16 bytes, and the width text comes on top. Column "song"
  // with width "0" has a name of 8 bytes and a width of 2, so the record length must be 26 and the
  // difference 18.
  const std::int64_t expected = 16 + static_cast<std::int64_t>(*width_length);
  if (!difference_is(*record_length, *name_length, expected)) {
    return length_mismatch("ovct", "tvcn", expected, *record_length, *name_length);
  }
  return {};
}

// One track record after its "otrk" tag; the lengths are checked before the path is read.
Status read_track_record(ByteReader& reader, SeratoCrate& crate) {
  auto record_length = read_u32_be(reader);
  if (!record_length) return std::move(record_length).take_error();
  TAVIX_TRY(expect_tag(reader, "ptrk"));
  auto path_length = read_u32_be(reader);
  if (!path_length) return std::move(path_length).take_error();
  // The "ptrk" tag and the path length take 8 bytes: the path "a/b" is 6 bytes in UTF-16, so its
  // record length must be 14.
  if (!difference_is(*record_length, *path_length, 8)) {
    return length_mismatch("otrk", "ptrk", 8, *record_length, *path_length);
  }
  auto path = read_utf16_text(reader, *path_length);
  if (!path) return std::move(path).take_error();
  crate.tracks.push_back(std::move(*path));
  return {};
}

// The track records up to the end of the input; nothing else may follow the first one.
Status read_track_list(ByteReader& reader, SeratoCrate& crate) {
  while (true) {
    // The caller has already consumed the first "otrk" tag, so a record is read before the next
    // tag is looked for.
    TAVIX_TRY(read_track_record(reader, crate));
    auto tag = read_tag(reader);
    if (!tag) return std::move(tag).take_error();
    // No tag means the input ended exactly between two records, which is the normal end of a
    // crate.
    if (!*tag) return {};
    if (**tag != "otrk") return make_error("Expected 'otrk' but found '" + **tag + "'");
  }
}

Result<SeratoCrate> read_crate_records(ByteReader& reader) {
  SeratoCrate crate;
  TAVIX_TRY(read_header(reader, crate));
  while (true) {
    auto tag = read_tag(reader);
    if (!tag) return std::move(tag).take_error();
    // A crate may end here without any track record, even directly after its header; its missing
    // fields then stay absent or empty.
    if (!*tag) return crate;
    if (**tag == "osrt") {
      TAVIX_TRY(read_sort_record(reader, crate));
    } else if (**tag == "ovct") {
      TAVIX_TRY(read_column_record(reader, crate));
    } else if (**tag == "otrk") {
      TAVIX_TRY(read_track_list(reader, crate));
      return crate;
    } else {
      return make_error("Unexpected tag '" + **tag + "' in crate header");
    }
  }
}

#undef TAVIX_TRY

}  // namespace

Result<SeratoCrate> read_crate(const std::filesystem::path& path) {
  auto file = open_for_reading(path);
  if (!file) return std::move(file).take_error();
  ByteReader reader(std::move(*file));
  return read_crate_records(reader);
}

Result<SeratoCrate> parse_crate(ByteView bytes) {
  ByteReader reader(bytes);
  return read_crate_records(reader);
}

}  // namespace tavix::serato
