#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tavix {

// The page's argument object as the one parse of its text gave it. A parsed object keeps one
// value per key, so a key that the text gives twice is kept as a refusal of the argument it
// was found in: reading that argument fails with the record reader's "duplicate field" text,
// as reading it from the text would.
struct PageArgs {
  nlohmann::json object = nlohmann::json::object();
  // Argument key -> the reader's message for it.
  std::map<std::string, std::string, std::less<>> refused;

  PageArgs() = default;
  // Arguments built on the native side, where no text was read.
  PageArgs(nlohmann::json value) : object(std::move(value)) {}  // NOLINT(google-explicit-*)
};

// The arguments as a text of their own (the command-line runner's). None when the text is not
// JSON.
std::optional<PageArgs> parse_page_args(std::string_view text);

// A page's call message: a JSON object whose member "args" holds the arguments (absent: none).
struct PageMessage {
  nlohmann::json message;  // without its "args"
  PageArgs args;
};

// The window's and the loopback server's call message. None when the text is not JSON, or
// when a key outside "args" comes twice: which of two values was meant cannot be told.
std::optional<PageMessage> parse_page_message(std::string_view text);

}  // namespace tavix
