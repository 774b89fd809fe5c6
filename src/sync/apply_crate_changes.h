#pragma once

#include "lib/result.h"
#include "sync/sync_host.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// Carries out the moves and renames, records the reference additions, then syncs exactly
// like `run_sync`. Additions that are not an absolute path to a regular file with a supported
// extension are not recorded.
Result<SyncResult> apply_crate_changes(const SyncHost& host,
                                       const ApplyCrateChangesRequest& request);

// Whether a track path may be recorded as a reference.
bool is_referenceable_track(const std::string& track_path);

}  // namespace tavix::sync
