#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::slskd {

// Lenient readers of the daemon's replies: a key that is missing or of another type gives
// nothing. Keys match exactly.

// The member `key` of an object, or null when `value` is no object or lacks the key.
const nlohmann::json* member(const nlohmann::json& value, std::string_view key);

// A JSON string.
std::optional<std::string> text_member(const nlohmann::json& value, std::string_view key);

// A non-negative JSON integer that fits in 64 bits (no fraction, no exponent, no string).
std::optional<std::uint64_t> unsigned_member(const nlohmann::json& value, std::string_view key);

// The low 32 bits of an unsigned member.
std::optional<std::uint32_t> low32_member(const nlohmann::json& value, std::string_view key);

// A JSON boolean.
std::optional<bool> bool_member(const nlohmann::json& value, std::string_view key);

}  // namespace tavix::slskd
