/*
 * Walks an already parsed nlohmann::json tree through one pointer to the current value. The scalar
 * readers test the type of that value and convert it. The struct, map and sequence readers point
 * it at one child after another through with_current and call back, and the callback reads the
 * child with this same reader. The first failure is kept and later reads fail at once, so an error
 * deep in the tree also ends the loops around it. The reader does not own the tree, which must
 * outlive it.
 */
#include "lib/json/value_reader.h"

#include <vector>

namespace tavix::json {

static_assert(JsonFieldSource<ValueReader>);

std::string describe_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return describe_null();
    case nlohmann::json::value_t::boolean:
      return describe_bool(value.get<bool>());
    case nlohmann::json::value_t::number_unsigned:
      return describe_unsigned(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      // A number that is not negative may still be stored as signed; wording it as unsigned gives
      // 5 the same message whichever way it is stored.
      if (number >= 0) return describe_unsigned(static_cast<std::uint64_t>(number));
      return describe_signed(number);
    }
    case nlohmann::json::value_t::number_float:
      return describe_float(value.get<double>());
    case nlohmann::json::value_t::string:
      return describe_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      return describe_sequence();
    case nlohmann::json::value_t::object:
      return describe_map();
    default:
      return "bytes";
  }
}

ValueReader::ValueReader(const nlohmann::json& value) : current_(&value) {}

void ValueReader::fail(ReadError error) { set(std::move(error)); }

// Keeps the first error and drops later ones. The result is false every time, so a caller can fail
// and return in one statement.
bool ValueReader::set(ReadError error) {
  if (!error_) error_ = std::move(error);
  return false;
}

void ValueReader::fail_invalid_type(std::string_view expected) {
  set(invalid_type(describe_value(*current_), expected));
}

// The previous value is put back whether or not `read` succeeds, so nested calls unwind to the
// right parent. A callback that returns true after recording an error still counts as failed.
bool ValueReader::with_current(const nlohmann::json& value, const std::function<bool()>& read) {
  const nlohmann::json* saved = current_;
  current_ = &value;
  const bool ok = read();
  current_ = saved;
  return ok && !failed();
}

std::optional<bool> ValueReader::read_bool() {
  if (failed()) return std::nullopt;
  if (current_->is_boolean()) return current_->get<bool>();
  fail_invalid_type("a boolean");
  return std::nullopt;
}

std::optional<std::uint64_t> ValueReader::read_unsigned(std::uint64_t max,
                                                        std::string_view type_name) {
  if (failed()) return std::nullopt;
  // Accepts both ways nlohmann stores a whole number, since a value built in code from an int is
  // signed even when it is 5.
  if (current_->is_number_unsigned() ||
      (current_->is_number_integer() && current_->get<std::int64_t>() >= 0)) {
    const auto number = current_->get<std::uint64_t>();
    if (number <= max) return number;
    set(invalid_value(describe_unsigned(number), type_name));
    return std::nullopt;
  }
  // Only negative integers get here, and they fail as a bad value, while a float such as 1.0 falls
  // through and fails as a bad type.
  if (current_->is_number_integer()) {
    set(invalid_value(describe_signed(current_->get<std::int64_t>()), type_name));
    return std::nullopt;
  }
  fail_invalid_type(type_name);
  return std::nullopt;
}

std::optional<std::int64_t> ValueReader::read_signed(std::int64_t min, std::int64_t max,
                                                     std::string_view type_name) {
  if (failed()) return std::nullopt;
  // Must come before the is_number_integer test, which is true for unsigned numbers as well:
  // 2^64-1 read as int64 there would turn into -1. The cast of `max` relies on it not being
  // negative.
  if (current_->is_number_unsigned()) {
    const auto number = current_->get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(max)) return static_cast<std::int64_t>(number);
    set(invalid_value(describe_unsigned(number), type_name));
    return std::nullopt;
  }
  if (current_->is_number_integer()) {
    const auto number = current_->get<std::int64_t>();
    if (number >= min && number <= max) return number;
    set(invalid_value(number < 0 ? describe_signed(number)
                                 : describe_unsigned(static_cast<std::uint64_t>(number)),
                      type_name));
    return std::nullopt;
  }
  fail_invalid_type(type_name);
  return std::nullopt;
}

std::optional<std::string> ValueReader::read_string() {
  if (failed()) return std::nullopt;
  if (current_->is_string()) return current_->get<std::string>();
  fail_invalid_type("a string");
  return std::nullopt;
}

// Only looks at the current value; on kValue the caller goes on to read that same value.
NullCheck ValueReader::read_null() {
  if (failed()) return NullCheck::kError;
  return current_->is_null() ? NullCheck::kNull : NullCheck::kValue;
}

bool ValueReader::read_struct(std::string_view struct_name,
                              std::span<const std::string_view> fields,
                              std::uint64_t required_fields,
                              const std::function<bool(std::size_t)>& read_field,
                              ArrayForm array_form) {
  if (failed()) return false;
  const std::string expected = "struct " + std::string(struct_name);
  if (current_->is_array()) {
    const auto& elements = *current_;
    // kEveryField tightens the array form only; the object form below still goes by
    // `required_fields`.
    const std::uint64_t required_in_array =
        array_form == ArrayForm::kEveryField ? all_fields(fields.size()) : required_fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The array ended early. With three fields and two elements this is reached at i = 2: it
      // fails if a required field is lacking from there on, otherwise the remaining fields keep
      // the caller's values.
      if (i >= elements.size()) {
        if (lacks_required_field(i, fields.size(), required_in_array)) {
          return set(too_few_elements(i, struct_name, fields.size()));
        }
        return true;
      }
      if (!with_current(elements[i], [&] { return read_field(i); })) return false;
    }
    // Checked after the fields are read, so an error inside an element is reported before a
    // surplus of elements.
    if (elements.size() > fields.size()) {
      return set(invalid_length(elements.size(), "fewer elements in array"));
    }
    return true;
  }
  if (!current_->is_object()) {
    fail_invalid_type(expected);
    return false;
  }
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : current_->items()) {
    // A key that matches no field runs through this loop without effect and is thereby skipped. A
    // key cannot come twice, as a parsed object holds one value per key.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i] != key) continue;
      seen[i] = true;
      if (!with_current(member, [&] { return read_field(i); })) return false;
      break;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Bit i stands for field i, so the mask covers at most 64 fields. The first one missing in
    // field order is reported.
    if ((required_fields & (std::uint64_t{1} << i)) && !seen[i]) {
      return set(missing_field(fields[i]));
    }
  }
  return true;
}

bool ValueReader::read_map(const std::function<bool(std::string)>& read_entry) {
  if (failed()) return false;
  if (!current_->is_object()) {
    fail_invalid_type("a map");
    return false;
  }
  const nlohmann::json& object = *current_;
  // nlohmann::json keeps its keys sorted by default, so entries arrive in key order, not in the
  // order of the original text.
  for (auto member = object.begin(); member != object.end(); ++member) {
    const std::string& key = member.key();
    if (!with_current(*member, [&] { return read_entry(key); })) return false;
  }
  return true;
}

bool ValueReader::read_seq(const std::function<bool()>& read_element) {
  if (failed()) return false;
  if (!current_->is_array()) {
    fail_invalid_type("a sequence");
    return false;
  }
  for (const auto& element : *current_) {
    if (!with_current(element, read_element)) return false;
  }
  return true;
}

// The tree is already parsed, so there is nothing to consume or check; callers only learn whether
// an earlier read failed.
bool ValueReader::skip_value() { return !failed(); }

}  // namespace tavix::json
