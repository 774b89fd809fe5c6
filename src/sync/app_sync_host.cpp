/*
 * Fills a sync host with callbacks bound to the application: progress leaves as a JSON event, and
 * a plan with its track paths becomes an upload task on the runtime.
 */
#include "sync/app_sync_host.h"

#include "account/account_state.h"
#include "account/web_service.h"
#include "lib/app.h"
#include "sync/sync_records_json.h"
#include "sync/sync_upload.h"

namespace tavix::sync {

SyncHost app_sync_host(App& app) {
  SyncHost host;
  // Both callbacks capture `app` by reference, so it must outlive the returned host and its
  // copies.
  host.report_progress = [&app](const SyncProgress& progress) {
    app.emit("sync-progress", sync_progress_to_json(progress));
  };
  host.start_upload = [&app](SyncPreview plan, serato::TrackPaths track_paths) {
    auto upload =
        plan_upload(account::built_in_web_service(app.runtime()),
                    app.state<account::AccountState>(), std::move(plan), std::move(track_paths));
    app.runtime().spawn_detached(library::library_upload_task(std::move(upload)));
  };
  return host;
}

}  // namespace tavix::sync
