#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/json/field_source.h"

namespace tavix::json {

// Field readers for records, over either JSON reader (TextReader or ValueReader; see
// field_source.h). Each reads one value into `out` and returns false on failure, leaving the
// error in the reader.

template <JsonFieldSource Reader>
bool read_text(Reader& reader, std::string& out) {
  auto text = reader.read_string();
  if (text) out = std::move(*text);
  return text.has_value();
}

template <JsonFieldSource Reader>
bool read_flag(Reader& reader, bool& out) {
  auto value = reader.read_bool();
  if (value) out = *value;
  return value.has_value();
}

// A nullable value: null gives none, anything else is read by `read_value(reader, T&)`.
template <JsonFieldSource Reader, class T, class ReadValue>
bool read_optional(Reader& reader, std::optional<T>& out, ReadValue read_value) {
  switch (reader.read_null()) {
    case NullCheck::kError:
      return false;
    case NullCheck::kNull:
      out.reset();
      return true;
    case NullCheck::kValue:
      break;
  }
  T value{};
  if (!read_value(reader, value)) return false;
  out = std::move(value);
  return true;
}

template <JsonFieldSource Reader>
bool read_optional_text(Reader& reader, std::optional<std::string>& out) {
  return read_optional(reader, out,
                       [](Reader& r, std::string& text) { return read_text(r, text); });
}

template <JsonFieldSource Reader>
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

template <JsonFieldSource Reader>
bool read_optional_text_list(Reader& reader, std::optional<std::vector<std::string>>& out) {
  return read_optional(reader, out, [](Reader& r, std::vector<std::string>& list) {
    return read_text_list(r, list);
  });
}

}  // namespace tavix::json
