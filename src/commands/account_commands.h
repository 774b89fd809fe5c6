#pragma once

#include <asio/awaitable.hpp>

#include "account/update_profile_request.h"
#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// `bootstrap_app`: the data of the start-up decision, `BootstrapResult` in snake_case.
asio::awaitable<CommandReply> bootstrap_app(App& app, NoArgs);
// `account_login`: signs in through the browser and replies the `AccountUser`.
asio::awaitable<CommandReply> account_login(App& app, NoArgs);
// `account_logout`: ends the session; replies null.
asio::awaitable<CommandReply> account_logout(App& app, NoArgs);
// `accept_terms`: records the acceptance of the current terms; replies null.
asio::awaitable<CommandReply> accept_terms(App& app, NoArgs);

// Reads the `request` argument of `update_profile`.
Result<account::UpdateProfileRequest> read_update_profile_args(const CommandContext& context);
// `update_profile`: saves the profile and replies the updated `AccountUser`.
asio::awaitable<CommandReply> update_profile(App& app, account::UpdateProfileRequest request);

}  // namespace tavix::commands
