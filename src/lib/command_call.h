#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "lib/json/json_writer.h"
#include "lib/page_args.h"

namespace tavix {

class App;

// A command's answer: its value as JSON text (null when it has none) or one error text.
using CommandReply = Result<json::JsonText>;

// A raw byte body, which the page's protocol allows in place of JSON and no command accepts.
struct RawBytes {
  std::string bytes;
};

// One call from the page, taken over whole by whoever handles it; answered exactly once.
struct CommandCall {
  std::string name;
  std::variant<PageArgs, RawBytes> args = PageArgs();
  std::function<void(CommandReply)> reply;
};

// What a command body sees: the native arguments and the page's argument object. The page
// can reach a body only through the named keys below; `app`, `account` and `slskd` come from
// the native side alone.
class CommandContext {
 public:
  CommandContext(App& app, std::string command, std::variant<PageArgs, RawBytes> args)
      : app_(app), command_(std::move(command)), args_(std::move(args)) {}

  App& app() const { return app_; }
  const std::string& command() const { return command_; }

  // The page's value under `key`, with the dispatcher's framed texts for a byte body, an
  // absent key or a key given twice in the value's text. A key present with null is not absent.
  Result<const nlohmann::json*> arg(std::string_view key) const;
  // A text argument.
  Result<std::string> text_arg(std::string_view key) const;
  // A list of texts.
  Result<std::vector<std::string>> text_list_arg(std::string_view key) const;
  // A record read by `read`, whose error is the reader's message.
  template <class T>
  Result<T> record_arg(std::string_view key,
                       const std::function<Result<T>(const nlohmann::json&)>& read) const {
    auto value = arg(key);
    if (!value) return std::move(value).take_error();
    auto record = read(**value);
    if (!record) return make_error(invalid_args_text(key, record.error()));
    return record;
  }

  // "invalid args `{key}` for command `{command}`: {reason}"
  std::string invalid_args_text(std::string_view key, std::string_view reason) const;

 private:
  App& app_;
  std::string command_;
  std::variant<PageArgs, RawBytes> args_;
};

}  // namespace tavix
