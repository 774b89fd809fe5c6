#include "sync/apply_crate_changes.h"

#include <sys/stat.h>

#include <filesystem>

#include "library/music_scan.h"
#include "serato/bookkeeping_files.h"
#include "serato/text_order.h"
#include "sync/pending_changes.h"
#include "sync/sync_apply.h"
#include "sync/sync_lock.h"
#include "sync/sync_plan.h"

namespace tavix::sync {

namespace {

Status record_reference_additions(const std::filesystem::path& serato_folder,
                                  const std::vector<CrateReferenceAddition>& additions) {
  if (additions.empty()) return {};
  auto references = serato::load_crate_references(serato_folder);
  if (!references) return std::move(references).take_error();
  for (const CrateReferenceAddition& addition : additions) {
    if (!is_referenceable_track(addition.track_path)) continue;
    serato::add_crate_reference(references->references, addition.crate_file_name,
                                addition.track_path);
  }
  return serato::save_crate_references(serato_folder, *references);
}

}  // namespace

bool is_referenceable_track(const std::string& track_path) {
  const std::filesystem::path path(track_path);
  if (!path.is_absolute()) return false;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return library::has_supported_extension(serato::lower_case(library::file_name_string(path)));
}

Result<SyncResult> apply_crate_changes(const SyncHost& host,
                                       const ApplyCrateChangesRequest& request) {
  const SyncRequest& sync = request.sync;
  auto lock = lock_serato_folder(sync.serato_library_path, host.lock_wait);
  if (!lock) return std::move(lock).take_error();
  if (auto moved = apply_pending_changes(sync.music_library_path, sync.serato_library_path,
                                         request.operations);
      !moved) {
    return std::move(moved).take_error();
  }
  if (auto recorded = record_reference_additions(sync.serato_library_path, request.references);
      !recorded) {
    return std::move(recorded).take_error();
  }
  return run_sync_locked(host, sync);
}

}  // namespace tavix::sync
