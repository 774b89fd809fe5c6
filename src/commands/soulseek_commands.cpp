/*
 * Connects the page's Soulseek commands to the functions that manage the slskd connection. All
 * three commands work on the one SlskdState held by the app, await the operation and reduce its
 * status to an empty reply or an error text.
 */
#include "commands/soulseek_commands.h"

#include "download/slskd/soulseek_connection.h"
#include "lib/app.h"

namespace tavix::commands {

namespace {

// A failure keeps its text unchanged, so the page shows what the connection code reported.
CommandReply null_reply(const Status& status) {
  if (!status) return make_error(status.error());
  return json::JsonText();
}

}  // namespace

Result<slskd::ConnectSoulseekRequest> read_connect_soulseek_args(const CommandContext& context) {
  return context.record_arg<slskd::ConnectSoulseekRequest>(
      "request", slskd::connect_soulseek_request_from_value);
}

asio::awaitable<CommandReply> connect_soulseek(App& app, slskd::ConnectSoulseekRequest request) {
  auto state = app.state<slskd::SlskdState>();
  // Default options are used here, and the local outlives the awaited call, as `state` and
  // `request` do.
  const slskd::ConnectOptions options;
  co_return null_reply(co_await slskd::connect_soulseek(app, *state, request, options));
}

asio::awaitable<CommandReply> test_soulseek_connection(App& app, NoArgs) {
  auto state = app.state<slskd::SlskdState>();
  co_return null_reply(co_await slskd::test_soulseek_connection(app.runtime(), *state));
}

asio::awaitable<CommandReply> disconnect_soulseek(App& app, NoArgs) {
  auto state = app.state<slskd::SlskdState>();
  co_return null_reply(co_await slskd::disconnect_soulseek(app.runtime(), *state));
}

void register_soulseek_commands(Dispatcher& dispatcher) {
  dispatcher.register_task<slskd::ConnectSoulseekRequest>(
      "connect_soulseek", read_connect_soulseek_args, connect_soulseek);
  dispatcher.register_task<NoArgs>("test_soulseek_connection", no_args, test_soulseek_connection);
  dispatcher.register_task<NoArgs>("disconnect_soulseek", no_args, disconnect_soulseek);
}

}  // namespace tavix::commands
