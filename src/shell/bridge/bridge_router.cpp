/*
 * Splits page messages by prefix: ordinary commands go to the dispatcher, which takes over the
 * reply, and plugin commands are handled here after the permission check. Subscribing and
 * unsubscribing are answered at once on the calling thread through the event hub. Opening a URL is
 * answered from the blocking pool once the opener returns, or at once when the URL is missing or
 * refused.
 */
#include "shell/bridge/bridge_router.h"

#include "lib/app.h"
#include "lib/dispatcher.h"
#include "lib/json/value_reader.h"
#include "shell/bridge/event_hub.h"
#include "shell/bridge/permissions.h"

namespace tavix::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Reads an id as an unsigned number over the full 64-bit range; the reader's own error text
// becomes the reason for the refusal.
Result<std::uint64_t> id_arg(const CommandContext& context, std::string_view key) {
  return context.record_arg<std::uint64_t>(
      key, [](const nlohmann::json& value) -> Result<std::uint64_t> {
        json::ValueReader reader(value);
        auto number = reader.read_unsigned(UINT64_MAX, "u64");
        if (!number) return make_error(reader.error().text());
        return *number;
      });
}

}  // namespace

BridgeRouter::BridgeRouter(App& app, Dispatcher& dispatcher, EventHub& events, OpenUrl open_url)
    : app_(app), dispatcher_(dispatcher), events_(events), open_url_(std::move(open_url)) {}

void BridgeRouter::handle(const std::string& page, std::string command, PageArgs args,
                          std::function<void(CommandReply)> reply) {
  if (command.substr(0, kPluginPrefix.size()) != kPluginPrefix) {
    dispatcher_.dispatch(CommandCall{std::move(command), std::move(args), std::move(reply)});
    return;
  }
  // This must stay ahead of the branches below, because the last of them takes whatever command
  // the check let through. A newly permitted plugin command needs its own branch before that one.
  if (auto refusal = plugin_access_refusal(command)) {
    reply(make_error(*refusal));
    return;
  }
  // Argument texts name the command without its plugin, as the page's library does.
  const std::string short_name = command.substr(command.find('|') + 1);
  CommandContext context(app_, short_name, std::move(args));
  if (command == "plugin:event|listen") {
    reply(listen(page, context));
  } else if (command == "plugin:event|unlisten") {
    reply(unlisten(page, context));
  } else {
    open_url(context, std::move(reply));
  }
}

CommandReply BridgeRouter::listen(const std::string& page, const CommandContext& context) {
  auto event = context.text_arg("event");
  if (!event) return std::move(event).take_error();
  auto handler = id_arg(context, "handler");
  if (!handler) return std::move(handler).take_error();
  // The reply is the listener id from the hub, which the page passes back as "eventId" to
  // unsubscribe.
  return json::JsonWriter().number(events_.listen(page, *event, *handler)).take();
}

CommandReply BridgeRouter::unlisten(const std::string& page, const CommandContext& context) {
  auto event = context.text_arg("event");
  if (!event) return std::move(event).take_error();
  auto event_id = id_arg(context, "eventId");
  if (!event_id) return std::move(event_id).take_error();
  events_.unlisten(page, *event, *event_id);
  return json::JsonText();
}

// The URL is checked before anything is queued, so a refused one never reaches the pool. The task
// owns copies of the opener and the URL and does not touch the router, and exactly one path
// consumes the reply.
void BridgeRouter::open_url(const CommandContext& context,
                            std::function<void(CommandReply)> reply) {
  auto url = context.text_arg("url");
  if (!url) {
    reply(std::move(url).take_error());
    return;
  }
  if (!opener_allows(*url)) {
    reply(make_error(opener_refusal(*url)));
    return;
  }
  // Starting the handler may block for a moment: keep it off the UI thread.
  app_.runtime().blocking_pool().submit(
      UniqueCallback([open = open_url_, url = std::move(*url), reply = std::move(reply)] {
        Status opened = open(url);
        if (!opened) {
          reply(std::move(opened).take_error());
        } else {
          reply(json::JsonText());
        }
      }));
}

}  // namespace tavix::shell
