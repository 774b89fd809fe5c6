#pragma once

// The program's JSON readers, and what each one serves:
//
// - TextReader (text_reader.h) reads records straight from text, one value at a time, with
//   serde_json's rules and messages ("missing field `x` at line 1 column 9"). It serves the
//   program's own files (settings, bookkeeping), whose errors name where reading stopped, and
//   the web service's replies (TextChecks::kWholeText, so that one pass also refuses what no
//   JSON parser takes), which are read once from the reply's text.
// - ValueReader (value_reader.h) reads the same records, with the same rules and messages but
//   no position, from a value already parsed by nlohmann: the page's command arguments, which
//   arrive parsed as one message.
// - The lenient daemon readers (download/slskd/json_values.h) pick members out of the slskd
//   daemon's parsed replies, where a member that is missing or of another type just gives
//   nothing: the daemon's shapes vary between versions, and no reply of it is refused whole.
//
// Writing has one way: JsonWriter (json_writer.h), for replies, events, request bodies and files.
//
// Record readers written once for both of the first two take a JsonFieldSource.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "lib/json/read_error.h"

namespace tavix::json {

// Whether the next value was null.
enum class NullCheck { kError, kNull, kValue };

// How a struct written as an array of its fields may end.
enum class ArrayForm {
  kRequiredFields,  // once every required field is given
  kEveryField,      // only after the last field: optional ones are listed as null
};

// The interface TextReader and ValueReader share. Each read consumes one whole value; on
// failure it returns nothing (or false) and keeps the first error, and every later call fails.
template <class Reader>
concept JsonFieldSource = requires(Reader& reader, ReadError error, std::string_view name,
                                   std::span<const std::string_view> fields, std::uint64_t mask,
                                   const std::function<bool(std::size_t)>& read_field,
                                   const std::function<bool(std::string)>& read_entry,
                                   const std::function<bool()>& read_element) {
  { reader.failed() } -> std::same_as<bool>;
  { reader.error() } -> std::same_as<const ReadError&>;
  reader.fail(std::move(error));
  { reader.read_bool() } -> std::same_as<std::optional<bool>>;
  { reader.read_unsigned(mask, name) } -> std::same_as<std::optional<std::uint64_t>>;
  {
    reader.read_signed(std::int64_t{}, std::int64_t{}, name)
    } -> std::same_as<std::optional<std::int64_t>>;
  { reader.read_string() } -> std::same_as<std::optional<std::string>>;
  { reader.read_null() } -> std::same_as<NullCheck>;
  { reader.read_struct(name, fields, mask, read_field) } -> std::same_as<bool>;
  {
    reader.read_struct(name, fields, mask, read_field, ArrayForm::kEveryField)
    } -> std::same_as<bool>;
  { reader.read_map(read_entry) } -> std::same_as<bool>;
  { reader.read_seq(read_element) } -> std::same_as<bool>;
  { reader.skip_value() } -> std::same_as<bool>;
  { reader.finish() } -> std::same_as<bool>;
};

}  // namespace tavix::json
