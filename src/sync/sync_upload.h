#pragma once

#include <memory>

#include "library/library_upload_task.h"
#include "serato/track_paths.h"
#include "sync/sync_records.h"

namespace tavix::account {
struct AccountState;
struct WebService;
}  // namespace tavix::account

namespace tavix::sync {

// The library upload of one applied plan, its tracks found on disk through `track_paths`,
// keeping the plan and the account state alive until it has run.
library::LibraryUpload plan_upload(const account::WebService& service,
                                   std::shared_ptr<account::AccountState> account, SyncPreview plan,
                                   serato::TrackPaths track_paths);

}  // namespace tavix::sync
