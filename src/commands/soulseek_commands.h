#pragma once

#include "download/slskd/connect_request.h"
#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// Reads `request`, a ConnectSoulseekRequest.
Result<slskd::ConnectSoulseekRequest> read_connect_soulseek_args(const CommandContext& context);
// `connect_soulseek`: stores the settings, connects with progress events; null.
asio::awaitable<CommandReply> connect_soulseek(App& app, slskd::ConnectSoulseekRequest request);
// `test_soulseek_connection`: null when the daemon in use is logged in.
asio::awaitable<CommandReply> test_soulseek_connection(App& app, NoArgs);
// `disconnect_soulseek`: stops the daemon, forgets the password; null.
asio::awaitable<CommandReply> disconnect_soulseek(App& app, NoArgs);

void register_soulseek_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
