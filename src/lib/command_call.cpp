/*
 * Gives a command body its page arguments one key at a time, checked before use. Each lookup
 * passes through arg(), which refuses a byte body, an absent or repeated key, and a value that
 * holds a NUL or nests too deeply. The typed readers go through record_arg, which calls arg()
 * first and then runs their lambda on the value. Refusals are worded by invalid_args_text, so they
 * name both the key and the command.
 */
#include "lib/command_call.h"

#include "lib/json/read_error.h"
#include "lib/json/value_reader.h"

namespace tavix {

namespace {

enum class TextCheck { kClean, kHoldsNul, kTooDeep };

// Paths are handed to the system as C strings, which end at a NUL: a NUL would silently cut
// a path short (and make it pass checks made on the whole text). The walk stops where the JSON
// reader would, so no nesting the page sends can exhaust the stack.
TextCheck check_texts(const nlohmann::json& value, int depth = 0) {
  if (value.is_string()) {
    const bool has_nul = value.get_ref<const std::string&>().find('\0') != std::string::npos;
    return has_nul ? TextCheck::kHoldsNul : TextCheck::kClean;
  }
  if (!value.is_structured()) return TextCheck::kClean;
  // Counted before descending, and in this call's own copy, so siblings do not add up: [[1],[2]]
  // reaches depth 2, not 3. A depth equal to the limit still passes.
  if (++depth > json::kRecursionLimit) return TextCheck::kTooDeep;
  for (const auto& [key, member] : value.items()) {
    // For an array, items() yields the index as the key, so only an object's keys need the check.
    if (value.is_object() && key.find('\0') != std::string::npos) return TextCheck::kHoldsNul;
    if (TextCheck found = check_texts(member, depth); found != TextCheck::kClean) return found;
  }
  return TextCheck::kClean;
}

}  // namespace

std::string CommandContext::invalid_args_text(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ +
         "`: " + std::string(reason);
}

Result<const nlohmann::json*> CommandContext::arg(std::string_view key) const {
  // Has to come before the std::get below, which throws when the variant holds the other
  // alternative.
  if (std::holds_alternative<RawBytes>(args_)) {
    return make_error(invalid_args_text(key, "command " + command_ + " expected a value for key " +
                                                 std::string(key) +
                                                 " but the IPC call used a bytes payload"));
  }
  const auto& [object, refused] = std::get<PageArgs>(args_);
  // Arguments that are not an object fall through to the missing-key error.
  if (object.is_object()) {
    if (auto found = object.find(key); found != object.end()) {
      // Looked up for the requested key alone, so a repeat under another key does not fail this
      // call.
      if (auto repeat = refused.find(key); repeat != refused.end()) {
        return make_error(invalid_args_text(key, repeat->second));
      }
      switch (check_texts(*found)) {
        case TextCheck::kClean:
          break;
        case TextCheck::kHoldsNul:
          return make_error(invalid_args_text(
              key, "a text holds a NUL character (\\u0000), which no path or setting may contain"));
        case TextCheck::kTooDeep:
          return make_error(invalid_args_text(key, json::kRecursionLimitExceeded));
      }
      // Points into args_, so the pointer must not outlive this context.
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
    // Returns the bare message, since record_arg adds the key and command; framing it here would
    // do so twice.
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
    // One unreadable element fails the whole argument; the texts gathered before it are dropped,
    // not returned as a shorter list.
    if (reader.failed()) return make_error(reader.error().text());
    return texts;
  });
}

}  // namespace tavix
