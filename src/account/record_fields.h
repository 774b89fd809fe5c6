#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lib/json/field_readers.h"

namespace tavix::account {

// The shared field readers, and the one the account adds: a nullable nested record.
using json::all_fields;
using json::read_flag;
using json::read_optional;
using json::read_optional_text;
using json::read_optional_text_list;
using json::read_text;
using json::read_text_list;

// Reads a nullable record with `read_record(reader, T&)`; null gives none.
template <json::JsonFieldSource Reader, class T, class ReadRecord>
bool read_optional_record(Reader& reader, std::optional<T>& out, ReadRecord read_record) {
  return read_optional(reader, out, read_record);
}

}  // namespace tavix::account
