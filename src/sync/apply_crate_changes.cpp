/*
 * Applies the pending crate changes and then syncs, holding one lock on the Serato folder across
 * both steps. The lock comes first, then the drive check, the changes and the sync; the first
 * failure ends the run and its error is returned.
 */
#include "sync/apply_crate_changes.h"

#include "platform/path_text.h"
#include "sync/folder_checks.h"
#include "sync/pending_changes.h"
#include "sync/sync_apply.h"
#include "sync/sync_lock.h"

namespace tavix::sync {

Result<SyncResult> apply_crate_changes(const SyncHost& host,
                                       const ApplyCrateChangesRequest& request) {
  const SyncRequest& sync = request.sync;
  auto lock =
      lock_serato_folder(platform::path_from_utf8(sync.serato_library_path), host.lock_wait);
  if (!lock) return std::move(lock).take_error();
  // Refused before anything moves, as the sync that follows would be.
  if (auto one_drive = check_one_drive(platform::path_from_utf8(sync.music_library_path),
                                       platform::path_from_utf8(sync.serato_library_path));
      !one_drive) {
    return std::move(one_drive).take_error();
  }
  if (auto applied = apply_pending_changes(sync.music_library_path,
                                           platform::path_from_utf8(sync.serato_library_path),
                                           request.operations, request.references);
      !applied) {
    // Called explicitly when the changes or the sync fail; a refused drive check just lets the
    // lock go out of scope.
    lock->release_leaving_nothing();
    return std::move(applied).take_error();
  }
  // The lock is already held here. A sync error comes back after the pending changes were applied.
  auto result = run_sync_locked(host, sync);
  if (!result) lock->release_leaving_nothing();
  return result;
}

}  // namespace tavix::sync
