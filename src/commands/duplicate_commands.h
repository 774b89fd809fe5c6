#pragma once

#include <string>
#include <vector>

#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// `scan_duplicates`: sends "duplicates-scan-progress", replies `DuplicateScanResult` and lets
// the preview play only the files of that reply.
CommandReply scan_duplicates(App& app, std::string folder_path);
// `delete_duplicate_tracks`: one `DeleteTrackResult` per path, in order; never an error.
CommandReply delete_duplicate_tracks(App& app, std::vector<std::string> paths);

// Registers the two duplicate commands.
void register_duplicate_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
