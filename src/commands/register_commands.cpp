/*
 * Builds the table of commands the page can call, by name. Settings, credentials and account
 * commands are listed here one by one, while the other groups register their own. Each entry ties
 * together a command name, a function that reads the arguments and a body that takes the type
 * read.
 */
#include "commands/register_commands.h"

#include "commands/account_commands.h"
#include "commands/credentials_commands.h"
#include "commands/duplicate_commands.h"
#include "commands/folder_commands.h"
#include "commands/settings_commands.h"
#include "commands/soulseek_commands.h"
#include "commands/spotify_commands.h"
#include "commands/sync_commands.h"
#include "commands/youtube_commands.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

void register_commands(Dispatcher& dispatcher) {
  // Bodies that return a CommandReply directly use register_inline; those that return an awaitable
  // use register_task.
  dispatcher.register_inline<NoArgs>("get_config", no_args, get_config);
  dispatcher.register_inline<AppConfig>("save_config", read_save_config_args, save_config);
  dispatcher.register_inline<NoArgs>("get_credentials_status", no_args, get_credentials_status);
  register_folder_commands(dispatcher);
  dispatcher.register_task<NoArgs>("bootstrap_app", no_args, bootstrap_app);
  dispatcher.register_task<NoArgs>("account_login", no_args, account_login);
  dispatcher.register_task<NoArgs>("account_logout", no_args, account_logout);
  dispatcher.register_task<NoArgs>("accept_terms", no_args, accept_terms);
  // The template argument must match both what the reader yields and what the body accepts.
  dispatcher.register_task<account::UpdateProfileRequest>("update_profile",
                                                          read_update_profile_args, update_profile);
  register_sync_commands(dispatcher);
  register_duplicate_commands(dispatcher);
  register_spotify_commands(dispatcher);
  register_youtube_commands(dispatcher);
  register_soulseek_commands(dispatcher);
}

}  // namespace tavix::commands
