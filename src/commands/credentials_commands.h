#pragma once

#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// `get_credentials_status`: which secrets are stored, or the store's error text.
CommandReply get_credentials_status(App& app, NoArgs);

}  // namespace tavix::commands
