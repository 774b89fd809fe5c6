#pragma once

#include "lib/command_call.h"
#include "lib/dispatcher.h"
#include "sync/sync_records.h"

namespace tavix::commands {

// Reads the `request` argument of `preview_sync` and `run_sync`.
Result<sync::SyncRequest> sync_request_arg(const CommandContext& context);
// Reads the `request` argument of `apply_crate_changes`.
Result<sync::ApplyCrateChangesRequest> apply_request_arg(const CommandContext& context);

// `preview_sync`: the plan, `SyncPreview`; writes nothing.
CommandReply preview_sync(App& app, sync::SyncRequest request);
// `run_sync`: applies the plan, sends `sync-progress`, replies `SyncResult`.
CommandReply run_sync(App& app, sync::SyncRequest request);
// `apply_crate_changes`: moves, renames and references, then a sync; replies `SyncResult`.
CommandReply apply_crate_changes(App& app, sync::ApplyCrateChangesRequest request);

// Registers the three sync commands.
void register_sync_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
