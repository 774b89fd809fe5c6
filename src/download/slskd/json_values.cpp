/*
 * Reads single members out of parsed JSON. member does the lookup, and the typed readers check the
 * type before they convert, so a missing key, a null or a wrong type comes back as nothing instead
 * of an exception.
 */
#include "download/slskd/json_values.h"

namespace tavix::slskd {

// The result points into `value` and is valid only while that object lives unchanged.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = member(value, key);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> unsigned_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = member(value, key);
  if (found == nullptr) return std::nullopt;
  // The parser keeps non-negative integer literals as unsigned; "-0" is a signed zero and, like
  // every other negative literal, is not taken.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  // Reached by positive numbers stored as signed, as in values built in code instead of parsed.
  if (found->is_number_integer() && found->get<std::int64_t>() > 0) {
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::uint32_t> low32_member(const nlohmann::json& value, std::string_view key) {
  const auto number = unsigned_member(value, key);
  if (!number) return std::nullopt;
  // Keeps the value modulo 2^32: 4294967297 becomes 1.
  return static_cast<std::uint32_t>(*number);
}

std::optional<bool> bool_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* found = member(value, key);
  if (found == nullptr || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

}  // namespace tavix::slskd
