#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/json/text_reader.h"

namespace tavix::account {

// Field readers shared by the account's records, over either JSON reader. Each reads one
// value into `out` and returns false on failure, leaving the error in the reader.

template <class Reader>
bool read_text(Reader& reader, std::string& out) {
  auto text = reader.read_string();
  if (text) out = std::move(*text);
  return text.has_value();
}

template <class Reader>
bool read_optional_text(Reader& reader, std::optional<std::string>& out) {
  switch (reader.read_null()) {
    case json::NullCheck::kError:
      return false;
    case json::NullCheck::kNull:
      out.reset();
      return true;
    case json::NullCheck::kValue:
      break;
  }
  std::string text;
  if (!read_text(reader, text)) return false;
  out = std::move(text);
  return true;
}

template <class Reader>
bool read_flag(Reader& reader, bool& out) {
  auto value = reader.read_bool();
  if (value) out = *value;
  return value.has_value();
}

template <class Reader>
bool read_text_list(Reader& reader, std::vector<std::string>& out) {
  std::vector<std::string> list;
  const bool ok = reader.read_seq([&] {
    std::string text;
    if (!read_text(reader, text)) return false;
    list.push_back(std::move(text));
    return true;
  });
  if (ok) out = std::move(list);
  return ok;
}

template <class Reader>
bool read_optional_text_list(Reader& reader, std::optional<std::vector<std::string>>& out) {
  switch (reader.read_null()) {
    case json::NullCheck::kError:
      return false;
    case json::NullCheck::kNull:
      out.reset();
      return true;
    case json::NullCheck::kValue:
      break;
  }
  std::vector<std::string> list;
  if (!read_text_list(reader, list)) return false;
  out = std::move(list);
  return true;
}

// Reads a nullable record with `read_record`; null gives none.
template <class Reader, class T, class ReadRecord>
bool read_optional_record(Reader& reader, std::optional<T>& out, ReadRecord read_record) {
  switch (reader.read_null()) {
    case json::NullCheck::kError:
      return false;
    case json::NullCheck::kNull:
      out.reset();
      return true;
    case json::NullCheck::kValue:
      break;
  }
  T record;
  if (!read_record(reader, record)) return false;
  out = std::move(record);
  return true;
}

// The front-end form of an optional text: the text or null.
inline nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// A bit mask with the first `count` fields set: every field of a record's array form.
constexpr std::uint64_t all_fields(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace tavix::account
