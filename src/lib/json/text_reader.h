#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/json/field_source.h"
#include "lib/json/read_error.h"

namespace tavix::json {

// How strictly the reader checks the text beyond the values it reads.
enum class TextChecks {
  // Skipped values are checked for syntax only, and string bytes are taken as they are.
  kSyntax,
  // Also every string, read or skipped, is well-formed UTF-8 with no lone surrogate escape:
  // the text is JSON as any parser accepts it.
  kWholeText,
};

// Reads records straight from JSON text, one value at a time, the way the settings and
// bookkeeping files are read: the first failure is kept with the line and column where
// reading stopped, and every later call fails at once.
class TextReader {
 public:
  explicit TextReader(std::string_view text, TextChecks checks = TextChecks::kSyntax);

  bool failed() const { return error_.has_value(); }
  // The first failure; only valid when failed().
  const ReadError& error() const { return *error_; }
  // Records a failure raised by a record's own rules (it gets its position later).
  void fail(ReadError error);

  // Each reader consumes one whole value; on failure it returns nothing and keeps the error.
  std::optional<bool> read_bool();
  // An integer from 0 to `max`; `type_name` names the type in messages ("u16", "u32").
  std::optional<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view type_name);
  // An integer from `min` to `max` ("i32").
  std::optional<std::int64_t> read_signed(std::int64_t min, std::int64_t max,
                                          std::string_view type_name);
  std::optional<std::string> read_string();
  // Consumes a null when one comes next; any other value is left for the caller.
  NullCheck read_null();
  // A struct written as an object (fields by name, unknown keys skipped, a key twice fails)
  // or as an array of its fields in order. Fields whose bit is set in `required_fields` must
  // be present, and an array ends as `array_form` says; the other fields keep whatever the
  // caller put there. read_field(i) reads field i.
  bool read_struct(std::string_view struct_name, std::span<const std::string_view> fields,
                   std::uint64_t required_fields,
                   const std::function<bool(std::size_t)>& read_field,
                   ArrayForm array_form = ArrayForm::kRequiredFields);
  // An object read entry by entry; read_entry(key) reads the value of that key.
  bool read_map(const std::function<bool(std::string)>& read_entry);
  // An array read element by element.
  bool read_seq(const std::function<bool()>& read_element);
  // Skips one value of any kind, checking its syntax.
  bool skip_value();
  // Only whitespace may follow the last value.
  bool finish();

 private:
  struct Position {
    std::size_t line;
    std::size_t column;
  };

  std::optional<unsigned char> peek() const;
  std::optional<unsigned char> skip_whitespace();
  void eat() { ++index_; }
  std::optional<unsigned char> next_char();
  Position position_of(std::size_t index) const;
  ReadError at(std::string message, std::size_t index) const;
  // The error at the current index (after what was consumed).
  ReadError here(std::string message) const { return at(std::move(message), index_); }
  // The error at the byte that was looked at but not consumed.
  ReadError at_peek(std::string message) const;
  bool set(ReadError error);
  // Gives a pending error without a position the current one.
  void fix_position();

  bool parse_ident(std::string_view rest);
  // A number: exactly one of the three is set on success.
  struct Number {
    enum class Kind { kUnsigned, kSigned, kFloat } kind;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
  };
  std::optional<Number> parse_number(bool positive);
  // `validate` rejects lone surrogate escapes; TextChecks::kWholeText rejects them always.
  bool parse_string(std::string* out, bool validate);
  bool parse_escape(std::string* out, bool validate);
  std::optional<std::uint16_t> decode_hex_escape();
  // The first byte of the value that comes next, not consumed; none after an earlier failure,
  // a missing colon or the end of the text (which fails).
  std::optional<unsigned char> start_value();
  // The number that comes next; any other value fails as not being `type_name`.
  std::optional<Number> read_number(std::string_view type_name);
  // Fails on a number that `type_name` cannot hold: a float is of another type.
  void fail_out_of_range(const Number& number, std::string_view type_name);
  // Describes and consumes the value found where another kind was expected.
  void fail_invalid_type(std::string_view expected);
  std::optional<ReadError> end_map();
  std::optional<ReadError> end_seq();
  // Reads at most `max_elements` elements of the array that comes next, then its end; returns
  // how many were read.
  std::size_t read_elements(std::size_t max_elements,
                            const std::function<bool(std::size_t)>& read_element);
  bool skip_value_at_depth(int depth);
  // Consumes the colon after an object key; values are read only after it, so that a key's
  // own failures (a duplicate) are reported right after the key.
  bool take_pending_colon();

  std::string_view text_;
  TextChecks checks_;
  std::size_t index_ = 0;
  int depth_ = 0;
  bool colon_pending_ = false;
  std::optional<ReadError> error_;
};

}  // namespace tavix::json
