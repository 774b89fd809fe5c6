#include "lib/command_call.h"

#include "lib/json/value_reader.h"

namespace tavix {

namespace {

// Paths are handed to the system as C strings, which end at a NUL: a NUL would silently cut
// a path short (and make it pass checks made on the whole text).
bool holds_nul(const nlohmann::json& value) {
  if (value.is_string()) {
    return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key.find('\0') != std::string::npos || holds_nul(member)) return true;
    }
    return false;
  }
  if (value.is_array()) {
    for (const auto& item : value) {
      if (holds_nul(item)) return true;
    }
  }
  return false;
}

}  // namespace

std::string CommandContext::invalid_args_text(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(reason);
}

Result<const nlohmann::json*> CommandContext::arg(std::string_view key) const {
  if (std::holds_alternative<RawBytes>(args_)) {
    return make_error(invalid_args_text(key, "command " + command_ + " expected a value for key " +
                                                 std::string(key) +
                                                 " but the IPC call used a bytes payload"));
  }
  const auto& [object, refused] = std::get<PageArgs>(args_);
  if (object.is_object()) {
    if (auto found = object.find(key); found != object.end()) {
      if (auto repeat = refused.find(key); repeat != refused.end()) {
        return make_error(invalid_args_text(key, repeat->second));
      }
      if (holds_nul(*found)) {
        return make_error(invalid_args_text(
            key, "a text holds a NUL character (\\u0000), which no path or setting may contain"));
      }
      return &*found;
    }
  }
  return make_error(
      invalid_args_text(key, "command " + command_ + " missing required key " + std::string(key)));
}

Result<std::string> CommandContext::text_arg(std::string_view key) const {
  return record_arg<std::string>(key, [](const nlohmann::json& value) -> Result<std::string> {
    json::ValueReader reader(value);
    auto text = reader.read_string();
    if (!text) return make_error(reader.error().text());
    return std::move(*text);
  });
}

Result<std::vector<std::string>> CommandContext::text_list_arg(std::string_view key) const {
  using Texts = std::vector<std::string>;
  return record_arg<Texts>(key, [](const nlohmann::json& value) -> Result<Texts> {
    json::ValueReader reader(value);
    Texts texts;
    reader.read_seq([&] {
      auto text = reader.read_string();
      if (text) texts.push_back(std::move(*text));
      return text.has_value();
    });
    if (reader.failed()) return make_error(reader.error().text());
    return texts;
  });
}

}  // namespace tavix
