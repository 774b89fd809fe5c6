#include "commands/spotify_commands.h"

#include "account/account_state.h"
#include "account/web_service.h"
#include "download/spotify/spotify_link.h"
#include "lib/app.h"

namespace tavix::commands {

namespace {

Result<std::string> url_arg(const CommandContext& context) { return context.text_arg("url"); }

}  // namespace

asio::awaitable<CommandReply> spotify_load_url(App& app, std::string url) {
  auto account = app.state<account::AccountState>();
  const auto service = account::built_in_web_service(app.runtime());
  // A named task: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto resolving = download::resolve_spotify_link(service, *account, std::move(url));
  auto result = co_await std::move(resolving);
  if (!result) co_return std::move(result).take_error();
  co_return download::to_json(*result);
}

void register_spotify_commands(Dispatcher& dispatcher) {
  dispatcher.register_task<std::string>("spotify_load_url", url_arg, spotify_load_url);
}

}  // namespace tavix::commands
