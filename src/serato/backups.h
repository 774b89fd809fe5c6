#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix::serato {

class WriteBatch;
struct PendingRename;

// The local time now as "%Y%m%d-%H%M%S", the base of a run's backup id.
std::string backup_timestamp();

// The first of `timestamp`, `timestamp`-2, `timestamp`-3, ... whose backup folder does not
// exist yet, so that a run never writes over the backups of an earlier run.
std::string unused_backup_id(const std::filesystem::path& serato_folder,
                             const std::string& timestamp);

// The backup id of a run that starts now.
std::string new_backup_id(const std::filesystem::path& serato_folder);

// Removes the temporary files that killed runs left in the newest backup folders, which no
// later run writes to again. Only the newest kSweptBackupFolders are looked at, so the work
// stays small however many backups pile up. Best-effort.
inline constexpr std::size_t kSweptBackupFolders = 32;
void remove_stale_backup_temporaries(const std::filesystem::path& serato_folder);

// The run's backup folder, "Tavix/backups/<id>" in the Serato folder; nothing is created.
std::filesystem::path backup_session_dir(const std::filesystem::path& serato_folder,
                                         const std::string& backup_id);

// Removes the run's backup folder when it holds no file (a copy that failed leaves only its
// folders behind), and "backups" when that leaves it empty. Best-effort.
void remove_empty_backup_session(const std::filesystem::path& serato_folder,
                                 const std::string& backup_id);

// Copies the file at `relative_path` below the Serato folder to the same relative path in the
// run's backup folder. A missing source is no error and makes no copy; a relative path that
// could leave the Serato folder is refused.
// The copy goes to a temporary name and is renamed into place, so a kill never leaves a
// truncated backup.
Status backup_file(const std::filesystem::path& serato_folder, const std::string& backup_id,
                   const std::filesystem::path& relative_path);
// The same, with the copy staged in the batch: it is in place once the batch is committed.
Status backup_file(const std::filesystem::path& serato_folder, const std::string& backup_id,
                   const std::filesystem::path& relative_path, WriteBatch& batch);
// The copy under a temporary name from the batch, for the caller to stage: nothing when the
// source is missing. Safe to call from several threads with one batch.
Result<std::optional<PendingRename>> backup_to_temporary(const std::filesystem::path& serato_folder,
                                                         const std::string& backup_id,
                                                         const std::filesystem::path& relative_path,
                                                         WriteBatch& batch);

}  // namespace tavix::serato
