/*
 * Walks a parsed JSON value alongside its tree of record shapes and stops at the first array that
 * is too short.
 */
#include "account/record_shape.h"

namespace tavix::account {

bool lists_every_field(const nlohmann::json& value, const RecordShape& shape) {
  if (value.is_array()) {
    // Extra elements are accepted; only a shorter array fails.
    if (value.size() < shape.field_count) return false;
    for (const NestedRecord& field : shape.nested) {
      if (field.index < value.size() && !lists_every_field(value[field.index], *field.shape)) {
        return false;
      }
    }
    return true;
  }
  if (value.is_object()) {
    for (const NestedRecord& field : shape.nested) {
      auto found = value.find(std::string(field.key));
      if (found != value.end() && !lists_every_field(*found, *field.shape)) return false;
    }
  }
  // Null and plain values pass, whatever the shape.
  return true;
}

}  // namespace tavix::account
