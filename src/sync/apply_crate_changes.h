#pragma once

#include "base/result.h"
#include "sync/sync_host.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// Carries out the moves and renames, records the reference additions (rebased through the
// moves), then syncs exactly like `run_sync`. An addition whose track, a whole path or the
// stored form of a track on a drive, is no regular file with a supported extension, or that
// names no crate file, fails the batch before anything moves.
Result<SyncResult> apply_crate_changes(const SyncHost& host,
                                       const ApplyCrateChangesRequest& request);

}  // namespace tavix::sync
