#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/json/field_source.h"
#include "lib/json/read_error.h"

namespace tavix::json {

// Reads records from an already parsed JSON value (the page's command arguments) with the
// same interface and messages as TextReader, but without positions.
class ValueReader {
 public:
  explicit ValueReader(const nlohmann::json& value);

  bool failed() const { return error_.has_value(); }
  const ReadError& error() const { return *error_; }
  void fail(ReadError error);

  std::optional<bool> read_bool();
  std::optional<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view type_name);
  std::optional<std::int64_t> read_signed(std::int64_t min, std::int64_t max,
                                          std::string_view type_name);
  std::optional<std::string> read_string();
  NullCheck read_null();
  bool read_struct(std::string_view struct_name, std::span<const std::string_view> fields,
                   std::uint64_t required_fields,
                   const std::function<bool(std::size_t)>& read_field,
                   ArrayForm array_form = ArrayForm::kRequiredFields);
  bool read_map(const std::function<bool(std::string)>& read_entry);
  bool read_seq(const std::function<bool()>& read_element);
  bool skip_value();
  bool finish() { return !failed(); }

 private:
  bool set(ReadError error);
  void fail_invalid_type(std::string_view expected);
  // Runs `read` with `value` as the current value.
  bool with_current(const nlohmann::json& value, const std::function<bool()>& read);

  const nlohmann::json* current_;
  std::optional<ReadError> error_;
};

// What a parsed value is, as the readers' messages name it.
std::string describe_value(const nlohmann::json& value);

}  // namespace tavix::json
