/*
 * Connects the page's account commands to the account functions. Each command body fetches the
 * shared AccountState, builds a web service for this one call, awaits the account function and
 * turns its outcome into a reply: JSON for a record, an empty JsonText for plain success, or the
 * error text unchanged. The arguments of `update_profile` are read by a separate function that is
 * registered together with the command.
 */
#include "commands/account_commands.h"

#include "account/account_requests.h"
#include "account/account_state.h"
#include "account/bootstrap.h"
#include "account/browser_login.h"
#include "lib/app.h"

namespace tavix::commands {

namespace {

// Used by the commands that have nothing to return but success; a failed status becomes an error
// reply with the same text.
CommandReply null_reply(const Status& status) {
  if (!status) return make_error(status.error());
  return json::JsonText();
}

}  // namespace

// `account` and `service` are locals of the coroutine, so they stay alive while the awaited call
// is suspended. The other commands here rely on the same arrangement.
asio::awaitable<CommandReply> bootstrap_app(App& app, NoArgs) {
  auto account = app.state<account::AccountState>();
  const auto service = account::built_in_web_service(app.runtime());
  auto result = co_await account::bootstrap_app(service, *account);
  if (!result) co_return std::move(result).take_error();
  co_return account::bootstrap_result_to_json(*result);
}

asio::awaitable<CommandReply> account_login(App& app, NoArgs) {
  auto account = app.state<account::AccountState>();
  const auto service = account::built_in_web_service(app.runtime());
  auto user = co_await account::account_login(service, app.settings(), *account);
  if (!user) co_return std::move(user).take_error();
  co_return account::account_user_to_json(*user);
}

asio::awaitable<CommandReply> account_logout(App& app, NoArgs) {
  auto account = app.state<account::AccountState>();
  const auto service = account::built_in_web_service(app.runtime());
  co_return null_reply(co_await account::account_logout(service, *account));
}

asio::awaitable<CommandReply> accept_terms(App& app, NoArgs) {
  auto account = app.state<account::AccountState>();
  const auto service = account::built_in_web_service(app.runtime());
  co_return null_reply(co_await account::accept_terms(service, *account));
}

Result<account::UpdateProfileRequest> read_update_profile_args(const CommandContext& context) {
  return context.record_arg<account::UpdateProfileRequest>(
      "request", account::update_profile_request_from_value);
}

// `request` is taken by value so that the coroutine owns it; a reference could dangle once the
// caller moves on at the first suspension.
asio::awaitable<CommandReply> update_profile(App& app, account::UpdateProfileRequest request) {
  auto account = app.state<account::AccountState>();
  const auto service = account::built_in_web_service(app.runtime());
  auto user = co_await account::update_profile(service, *account, request);
  if (!user) co_return std::move(user).take_error();
  co_return account::account_user_to_json(*user);
}

}  // namespace tavix::commands
