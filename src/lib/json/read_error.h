#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavix::json {

// A failure of a JSON reader: the reader's message and, for text input, where it stopped.
struct ReadError {
  std::string message;
  std::size_t line = 0;  // 0 when the input was an already parsed value
  std::size_t column = 0;

  bool has_position() const { return line != 0; }
  // The message, completed with " at line {} column {}" when it has a position.
  std::string text() const;
};

// How deep arrays and objects may nest in what the readers take; one more level fails with
// "recursion limit exceeded".
inline constexpr int kRecursionLimit = 128;
inline constexpr std::string_view kRecursionLimitExceeded = "recursion limit exceeded";

// How a found value is named in "invalid type" and "invalid value" messages.
std::string describe_null();
std::string describe_bool(bool value);
std::string describe_unsigned(std::uint64_t value);
std::string describe_signed(std::int64_t value);
std::string describe_float(double value);
std::string describe_string(std::string_view value);
std::string describe_sequence();
std::string describe_map();

// The shortest text that reads back as the same double, written as the reader's messages write it
// ("1.0", "1e20", "1.5e-7").
std::string format_float(double value);

// "invalid type: {found}, expected {expected}"
ReadError invalid_type(const std::string& found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
ReadError invalid_value(const std::string& found, std::string_view expected);
// "invalid length {length}, expected {expected}"
ReadError invalid_length(std::size_t length, std::string_view expected);
// A bit mask with the first `count` fields set: every field of a record's array form.
constexpr std::uint64_t all_fields(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}
// Whether any field from index `present` on is required: a struct written as an array that
// stops after `present` values then lacks one.
bool lacks_required_field(std::size_t present, std::size_t field_count, std::uint64_t required);
// "invalid length {present}, expected struct {name} with {n} elements"
ReadError too_few_elements(std::size_t present, std::string_view struct_name,
                           std::size_t field_count);
// "missing field `{name}`"
ReadError missing_field(std::string_view name);
// "duplicate field `{name}`"
ReadError duplicate_field(std::string_view name);

}  // namespace tavix::json
