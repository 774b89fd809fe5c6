#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace tavix::account {

struct RecordShape;

// A field of a service record that holds another record.
struct NestedRecord {
  std::size_t index;     // its position in the array form
  std::string_view key;  // its key in the object form
  const RecordShape* shape;
};

// What the array-form rule needs to know of a service record: how many fields it has and
// which of them hold records. A record given as an array must list every field, optional ones
// included (as null), which the field-by-field reader cannot tell from an object that leaves
// them out.
struct RecordShape {
  std::size_t field_count;
  std::span<const NestedRecord> nested;
};

// Whether every record in `value` that is written as an array lists all its fields.
bool lists_every_field(const nlohmann::json& value, const RecordShape& shape);

}  // namespace tavix::account
