#pragma once

#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// Shows the folder dialog with `title` (which must outlive the call) and waits for it without
// holding a worker. Result: the chosen path (characters that are not valid Unicode replaced by
// U+FFFD), or none when the dialog was cancelled, could not be shown or never answered.
asio::awaitable<std::optional<std::string>> pick_folder(App& app, std::string_view title);

// Registers the five folder pickers with their dialog titles.
void register_folder_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
