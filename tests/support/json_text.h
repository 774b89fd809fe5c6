#pragma once

#include <nlohmann/json.hpp>

#include "lib/json/json_writer.h"

namespace tavix::testing {

// A value written the way a command writes it.
inline json::JsonText json_text(const nlohmann::ordered_json& value) {
  return json::JsonText::verbatim(value.dump());
}

// A reply's text read back, members in the order they were written.
inline nlohmann::ordered_json parsed(const json::JsonText& text) {
  return nlohmann::ordered_json::parse(text.text());
}

}  // namespace tavix::testing
