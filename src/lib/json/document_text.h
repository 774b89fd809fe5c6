#pragma once

#include <nlohmann/json.hpp>

#include "lib/json/json_writer.h"

namespace tavix::json {

// The text of a small record still built as a document; large replies use JsonWriter.
inline JsonText document_text(const nlohmann::ordered_json& value) {
  return JsonText::verbatim(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tavix::json
