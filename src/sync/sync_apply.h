#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "sync/sync_host.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// The changes of kind other than `unchanged`, in order.
std::vector<const CrateChange*> changes_to_apply(const std::vector<CrateChange>& changes);

// The progress line of a change: its label, " playlist " and the quoted file name.
std::string progress_message(const CrateChange& change);

// Plans afresh and applies the plan, holding the Serato folder's sync lock throughout: every
// change that is not `unchanged`, in plan order, backs up and writes or deletes its crate file;
// then "managed_crates.json" and "crate_references.json" are saved and, when asked, the crate
// order is rewritten. Stops at the first failing change with its text; on success hands the
// plan to the upload.
Result<SyncResult> run_sync(const SyncHost& host, const SyncRequest& request);

// The same for a caller that already holds the lock.
Result<SyncResult> run_sync_locked(const SyncHost& host, const SyncRequest& request);

}  // namespace tavix::sync
