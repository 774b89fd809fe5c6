#pragma once

#include "lib/app_config.h"
#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// `get_config`: the settings record, or the reader's error.
CommandReply get_config(App& app, NoArgs);

// Reads `config`, the whole record.
Result<AppConfig> read_save_config_args(const CommandContext& context);
// `save_config`: stores the record as received; keys the page left out take their defaults.
CommandReply save_config(App& app, AppConfig config);

}  // namespace tavix::commands
