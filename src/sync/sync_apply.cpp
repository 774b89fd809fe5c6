#include "sync/sync_apply.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "lib/ordered_work.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"
#include "platform/usable_cores.h"
#include "serato/backups.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_writer.h"
#include "serato/order_rewrite.h"
#include "serato/paths.h"
#include "serato/write_batch.h"
#include "sync/folder_checks.h"
#include "sync/sync_lock.h"
#include "sync/sync_plan.h"

namespace tavix::sync {

namespace {

std::optional<platform::FileIdentity> file_identity(const std::filesystem::path& path) {
  auto info = platform::info_at(path);
  if (!info) return std::nullopt;
  return info->identity;
}

bool is_crate_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

std::string_view progress_label(CrateChangeKind kind) {
  switch (kind) {
    case CrateChangeKind::kNew:
      return "Criando";
    case CrateChangeKind::kUpdated:
      return "Atualizando";
    case CrateChangeKind::kUnchanged:
      return "Sem alterações";
    case CrateChangeKind::kRemoved:
      return "Removendo";
    case CrateChangeKind::kAdoptedExisting:
      return "Adotando";
  }
  return "";
}

// Everything one apply keeps in memory until the end of the run.
struct ApplyRun {
  std::filesystem::path serato_folder;
  std::filesystem::path subcrates;
  serato::Manifest manifest;
  serato::CrateReferences references;
  std::string backup_id;
  SyncResult result;
  bool made_backups = false;
  // Whether this run made "Subcrates": a failed run takes it away again while it is empty.
  bool made_subcrates = false;
  // The crate files this run replaces, by identity: on a case-insensitive volume a removed
  // crate that differs only in letter case from a written one is that same file.
  std::vector<platform::FileIdentity> written;
};

// What a crate write prepares before its turn, off the calling thread: the backup copy and the
// new file under temporary names, and the file that is there now.
struct PreparedWrite {
  Status status;
  std::optional<serato::PendingRename> backup;
  std::optional<serato::PendingRename> crate;
  bool existed = false;
  std::optional<platform::FileIdentity> replaced;
};

PreparedWrite prepare_crate_write(const CrateChange& change, const ApplyRun& run,
                                  serato::WriteBatch& batch) {
  PreparedWrite prepared;
  const std::filesystem::path target = run.subcrates / platform::path_from_utf8(change.file_name);
  auto backup = serato::backup_to_temporary(
      run.serato_folder, run.backup_id,
      std::filesystem::path("Subcrates") / platform::path_from_utf8(change.file_name), batch);
  if (!backup) {
    prepared.status = std::move(backup).take_error();
    return prepared;
  }
  prepared.backup = std::move(*backup);
  prepared.existed = is_crate_file(target);
  prepared.replaced = file_identity(target);
  auto crate = serato::write_crate_temporary(target, change.tracks_after, batch);
  if (!crate) {
    prepared.status = std::move(crate).take_error();
    return prepared;
  }
  prepared.crate = serato::PendingRename{std::move(*crate), target};
  return prepared;
}

void discard(const PreparedWrite& prepared) {
  if (prepared.backup) (void)platform::remove_file(prepared.backup->temporary);
  if (prepared.crate) (void)platform::remove_file(prepared.crate->temporary);
}

// Stages what was prepared, in the order a write done in place would have.
Status stage_crate_write(const CrateChange& change, PreparedWrite& prepared, ApplyRun& run,
                         serato::WriteBatch& batch) {
  if (prepared.backup) batch.stage_rename(*prepared.backup);
  if (!prepared.status) return std::move(prepared.status);
  batch.stage_rename(*prepared.crate);
  if (prepared.replaced) run.written.push_back(*prepared.replaced);
  serato::record_managed_crate(run.manifest.managed_crates, change.file_name, change.source_path);
  if (prepared.existed) run.made_backups = true;
  switch (change.kind) {
    case CrateChangeKind::kNew:
      ++run.result.created;
      break;
    case CrateChangeKind::kUpdated:
      ++run.result.updated;
      break;
    default:
      ++run.result.adopted;
      break;
  }
  return {};
}

bool is_written_this_run(const std::filesystem::path& target, const ApplyRun& run) {
  const auto identity = file_identity(target);
  return identity &&
         std::find(run.written.begin(), run.written.end(), *identity) != run.written.end();
}

Status remove_crate_change(const CrateChange& change, ApplyRun& run, serato::WriteBatch& batch) {
  const std::filesystem::path target = run.subcrates / platform::path_from_utf8(change.file_name);
  if (!is_written_this_run(target, run)) {
    if (auto backed_up = serato::backup_file(
            run.serato_folder, run.backup_id,
            std::filesystem::path("Subcrates") / platform::path_from_utf8(change.file_name), batch);
        !backed_up) {
      return backed_up;
    }
    if (is_crate_file(target)) batch.stage_removal(target);
  }
  serato::remove_managed_crate(run.manifest.managed_crates, change.file_name);
  serato::remove_crate_references(run.references.references, change.file_name);
  ++run.result.removed;
  run.made_backups = true;
  return {};
}

// At most this many threads write crates ahead of the one that stages them.
constexpr std::size_t kMaxWriters = 4;

// Crate files are written and read back on a few threads ahead of their turn; at its turn each
// change reports its progress and is staged or removed in plan order, so the events, the
// batch's order and a failure's outcome are those of one change after another. What was
// written ahead of a failing change is deleted. The last change's event is handed back in
// `withheld` once it is staged: it is sent when the batch is committed, so a full progress bar
// means the crates are in place.
Status stage_changes(const SyncHost& host, const std::vector<const CrateChange*>& changes,
                     ApplyRun& run, serato::WriteBatch& batch,
                     std::optional<SyncProgress>& withheld) {
  const ApplyRun& shared = run;
  OrderedWork<PreparedWrite> writes(changes.size(), std::min(kMaxWriters, platform::usable_cores()),
                                    [&changes, &shared, &batch](std::size_t index, std::size_t) {
                                      const CrateChange& change = *changes[index];
                                      if (change.kind == CrateChangeKind::kRemoved)
                                        return PreparedWrite{};
                                      return prepare_crate_write(change, shared, batch);
                                    });
  Status outcome;
  std::size_t position = 0;
  for (; position < changes.size(); ++position) {
    const CrateChange& change = *changes[position];
    SyncProgress progress{position + 1, changes.size(), progress_message(change), change.file_name};
    const bool is_last = position + 1 == changes.size();
    if (!is_last && host.report_progress) host.report_progress(progress);
    PreparedWrite prepared = writes.take(position);
    outcome = change.kind == CrateChangeKind::kRemoved
                  ? remove_crate_change(change, run, batch)
                  : stage_crate_write(change, prepared, run, batch);
    if (is_last) {
      if (outcome) {
        withheld = std::move(progress);
      } else if (host.report_progress) {
        host.report_progress(progress);
      }
    }
    if (!outcome) break;
  }
  writes.stop();
  for (++position; position < changes.size(); ++position) {
    if (writes.prepared(position)) discard(writes.peek(position));
  }
  return outcome;
}

// Every crate and backup is written under a temporary name first and all of them reach the
// disk in one flush before any replaces its target: one flush for the whole run instead of
// one per crate. The changes before a failing one are still committed.
Status apply_changes(const SyncHost& host, const std::vector<const CrateChange*>& changes,
                     ApplyRun& run) {
  serato::WriteBatch batch(run.serato_folder);
  std::optional<SyncProgress> withheld;
  Status staged = stage_changes(host, changes, run, batch, withheld);
  Status committed = batch.commit();
  if (withheld && host.report_progress) host.report_progress(*withheld);
  if (!staged) return staged;
  return committed;
}

// `bookkeeping`: what the plan read under the lock this run still holds; nothing reads it anew.
Result<ApplyRun> start_run(const SyncRequest& request, SyncBookkeeping bookkeeping) {
  ApplyRun run;
  run.serato_folder = platform::path_from_utf8(request.serato_library_path);
  run.subcrates = subcrates_folder(run.serato_folder);
  if (auto valid = validate_sync_folders(platform::path_from_utf8(request.music_library_path),
                                         run.serato_folder);
      !valid) {
    return std::move(valid).take_error();
  }
  std::error_code ignored;
  run.made_subcrates = !std::filesystem::is_directory(run.subcrates, ignored);
  if (auto created = serato::create_folder_chain(run.subcrates); !created) {
    return std::move(created).take_error();
  }
  run.manifest = std::move(bookkeeping.manifest);
  run.references = std::move(bookkeeping.references);
  serato::remove_stale_backup_temporaries(run.serato_folder);
  run.backup_id = serato::new_backup_id(run.serato_folder);
  return run;
}

}  // namespace

std::vector<const CrateChange*> changes_to_apply(const std::vector<CrateChange>& changes) {
  std::vector<const CrateChange*> applied;
  for (const CrateChange& change : changes) {
    if (change.kind != CrateChangeKind::kUnchanged) applied.push_back(&change);
  }
  return applied;
}

std::string progress_message(const CrateChange& change) {
  return std::string(progress_label(change.kind)) + " playlist \"" + change.file_name + "\"";
}

namespace {

// The folders a failed run made and left empty go again.
void remove_empty_folders_made(const ApplyRun& run) {
  serato::remove_empty_backup_session(run.serato_folder, run.backup_id);
  if (run.made_subcrates) {
    std::error_code ignored;
    std::filesystem::remove(run.subcrates, ignored);  // only while empty
  }
}

Status apply_and_save(const SyncHost& host, const std::vector<const CrateChange*>& changes,
                      ApplyRun& run) {
  if (auto applied = apply_changes(host, changes, run); !applied) return applied;
  // The session keeps the bookkeeping it replaces too: what a run dropped can be found again.
  if (auto saved = serato::save_managed_crates(run.serato_folder, run.manifest, run.backup_id);
      !saved) {
    return saved;
  }
  return serato::save_crate_references(run.serato_folder, run.references, run.backup_id);
}

Result<SyncResult> apply_planned(const SyncHost& host, const SyncRequest& request, SyncPreview plan,
                                 SyncBookkeeping bookkeeping) {
  auto started = start_run(request, std::move(bookkeeping));
  if (!started) return std::move(started).take_error();
  ApplyRun& run = *started;

  const std::vector<const CrateChange*> changes = changes_to_apply(plan.changes);
  if (auto applied = apply_and_save(host, changes, run); !applied) {
    remove_empty_folders_made(run);
    return std::move(applied).take_error();
  }
  if (request.sort_alphabetically) {
    serato::CrateOrderOutcome order = serato::update_crate_order(run.serato_folder);
    run.result.crate_order_updated = order.crate_order_updated;
    run.result.crate_order_warning = std::move(order.crate_order_warning);
  }
  run.result.unchanged = plan.changes.size() - changes.size();
  run.result.backup_session_id = run.backup_id;
  if (run.made_backups) {
    run.result.backup_dir =
        serato::path_display_text(serato::backup_session_dir(run.serato_folder, run.backup_id));
  }
  if (host.start_upload) {
    host.start_upload(std::move(plan), serato::TrackPaths::for_serato_folder(run.serato_folder));
  }
  return std::move(run.result);
}

}  // namespace

Result<SyncResult> run_sync(const SyncHost& host, const SyncRequest& request) {
  const std::filesystem::path serato_folder = platform::path_from_utf8(request.serato_library_path);
  if (auto valid = validate_sync_folders(platform::path_from_utf8(request.music_library_path),
                                         serato_folder);
      !valid) {
    return std::move(valid).take_error();
  }
  auto lock = lock_serato_folder(serato_folder, host.lock_wait);
  if (!lock) return std::move(lock).take_error();
  auto result = run_sync_locked(host, request);
  if (!result) lock->release_leaving_nothing();
  return result;
}

Result<SyncResult> run_sync_locked(const SyncHost& host, const SyncRequest& request) {
  SyncBookkeeping bookkeeping;
  auto plan = plan_sync(platform::path_from_utf8(request.music_library_path),
                        platform::path_from_utf8(request.serato_library_path),
                        request.sort_alphabetically, bookkeeping);
  if (!plan) return std::move(plan).take_error();
  return apply_planned(host, request, std::move(*plan), std::move(bookkeeping));
}

}  // namespace tavix::sync
