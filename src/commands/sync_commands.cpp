/*
 * Lets the page preview a sync, run it, or apply crate changes. The preview calls the planner
 * directly with the paths from the request, while the other two work through a host object made
 * from the app and share one way of building the reply.
 */
#include "commands/sync_commands.h"

#include "platform/path_text.h"
#include "sync/app_sync_host.h"
#include "sync/apply_crate_changes.h"
#include "sync/sync_apply.h"
#include "sync/sync_plan.h"
#include "sync/sync_records_json.h"

namespace tavix::commands {

namespace {

// Takes the result by value so that its error can be moved into the reply.
CommandReply result_reply(Result<sync::SyncResult> result) {
  if (!result) return std::move(result).take_error();
  return sync::sync_result_to_json(*result);
}

}  // namespace

Result<sync::SyncRequest> sync_request_arg(const CommandContext& context) {
  return context.record_arg<sync::SyncRequest>("request", sync::sync_request_from_value);
}

Result<sync::ApplyCrateChangesRequest> apply_request_arg(const CommandContext& context) {
  return context.record_arg<sync::ApplyCrateChangesRequest>("request",
                                                            sync::apply_request_from_value);
}

CommandReply preview_sync(App&, sync::SyncRequest request) {
  // The request holds paths as UTF-8 text, which must be converted to platform paths before
  // planning.
  auto preview = sync::plan_sync(platform::path_from_utf8(request.music_library_path),
                                 platform::path_from_utf8(request.serato_library_path),
                                 request.sort_alphabetically);
  if (!preview) return std::move(preview).take_error();
  return sync::sync_preview_to_json(std::move(*preview));
}

CommandReply run_sync(App& app, sync::SyncRequest request) {
  // The host is a temporary that lives until the end of the full expression, so it lasts for the
  // whole synchronous run.
  return result_reply(sync::run_sync(sync::app_sync_host(app), request));
}

CommandReply apply_crate_changes(App& app, sync::ApplyCrateChangesRequest request) {
  return result_reply(sync::apply_crate_changes(sync::app_sync_host(app), request));
}

void register_sync_commands(Dispatcher& dispatcher) {
  // Preview and run share one reader, so the same `request` is understood identically by both.
  dispatcher.register_inline<sync::SyncRequest>("preview_sync", sync_request_arg, preview_sync);
  dispatcher.register_inline<sync::SyncRequest>("run_sync", sync_request_arg, run_sync);
  dispatcher.register_inline<sync::ApplyCrateChangesRequest>(
      "apply_crate_changes", apply_request_arg, apply_crate_changes);
}

}  // namespace tavix::commands
