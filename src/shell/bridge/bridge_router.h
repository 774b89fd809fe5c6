#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"
#include "lib/command_call.h"

namespace tavix {
class App;
class Dispatcher;
}  // namespace tavix

namespace tavix::shell {

class EventHub;

// Routes each message of a page, whatever transport carried it: the program's commands go to
// the dispatcher; of the shell's own commands only the event subscription and the URL opener
// pass, after the permission check.
class BridgeRouter {
 public:
  // Opens a URL in the system's default handler.
  using OpenUrl = std::function<Status(std::string_view url)>;

  BridgeRouter(App& app, Dispatcher& dispatcher, EventHub& events, OpenUrl open_url);

  // Answers `reply` exactly once, possibly from another thread.
  void handle(const std::string& page, std::string command, PageArgs args,
              std::function<void(CommandReply)> reply);

 private:
  CommandReply listen(const std::string& page, const CommandContext& context);
  CommandReply unlisten(const std::string& page, const CommandContext& context);
  void open_url(const CommandContext& context, std::function<void(CommandReply)> reply);

  App& app_;
  Dispatcher& dispatcher_;
  EventHub& events_;
  OpenUrl open_url_;
};

}  // namespace tavix::shell
