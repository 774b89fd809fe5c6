#include "commands/register_commands.h"

#include "commands/credentials_commands.h"
#include "commands/settings_commands.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

void register_commands(Dispatcher& dispatcher) {
  dispatcher.register_inline<NoArgs>("get_config", no_args, get_config);
  dispatcher.register_inline<AppConfig>("save_config", read_save_config_args, save_config);
  dispatcher.register_inline<NoArgs>("get_credentials_status", no_args, get_credentials_status);
}

}  // namespace tavix::commands
