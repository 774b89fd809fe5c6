/*
 * Loads and saves the settings record for the page, passing on the settings store's error text
 * when either fails.
 */
#include "commands/settings_commands.h"

#include "lib/app.h"

namespace tavix::commands {

CommandReply get_config(App& app, NoArgs) {
  auto config = app.settings().load();
  if (!config) return std::move(config).take_error();
  return app_config_to_json(*config);
}

Result<AppConfig> read_save_config_args(const CommandContext& context) {
  return context.record_arg<AppConfig>("config", app_config_from_value);
}

CommandReply save_config(App& app, AppConfig config) {
  // The record is not echoed back: success is an empty JsonText.
  if (Status saved = app.settings().save(config); !saved) return std::move(saved).take_error();
  return json::JsonText();
}

}  // namespace tavix::commands
