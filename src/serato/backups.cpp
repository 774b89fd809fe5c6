/*
 * Copies files of the Serato folder into session folders under "Tavix/backups", and tidies those
 * folders up. A session is named by a local timestamp, and a file keeps its relative path inside
 * it. A backup is first copied to a temporary file and gets its final name by a rename, which
 * takes effect when the WriteBatch is committed. The cleanup functions ignore file system errors,
 * delete temporaries left in the newest sessions and remove a session that holds nothing but empty
 * folders.
 */
#include "serato/backups.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <system_error>
#include <vector>

#include "lib/durable_files.h"
#include "platform/local_time.h"
#include "platform/path_text.h"
#include "serato/paths.h"
#include "serato/write_batch.h"

namespace tavix::serato {

namespace {

// Only plain names below the Serato folder: no root, no "." or "..".
bool stays_inside(const std::filesystem::path& relative_path) {
  // An empty path would mean the Serato folder itself. On Windows has_root_path also catches
  // "C:name", which has a drive but is not absolute.
  if (relative_path.empty() || relative_path.has_root_path()) return false;
  for (const auto& part : relative_path) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

// Only an entry that is known to be there counts: when the folder cannot be examined, the
// backup copy itself reports why.
bool entry_exists(const std::filesystem::path& path) {
  // symlink_status looks at the link itself, so a dangling link still takes up its name.
  std::error_code error;
  const auto type = std::filesystem::symlink_status(path, error).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

// Removes the folder when, once its own empty folders are gone, nothing is left in it.
void remove_if_empty(const std::filesystem::path& folder) {
  std::error_code error;
  // The inner folders are collected first, so nothing is removed while the iterator is walking
  // this folder.
  std::vector<std::filesystem::path> folders;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // Links to folders are left out, so the recursion stays within this tree.
    if (entry->is_directory(error) && !entry->is_symlink(error)) folders.push_back(entry->path());
  }
  for (const std::filesystem::path& inner : folders) remove_if_empty(inner);
  std::filesystem::remove(folder, error);  // fails, as it should, while anything is left
}

}  // namespace

// Eight digits for the day, a hyphen and six for the time, from the largest unit to the smallest.
// With this fixed width, sorting the ids as text sorts them by time.
std::string backup_timestamp() {
  const std::tm local = platform::local_time(std::time(nullptr));
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(text, length);
}

// For a timestamp T it tries T, then T-2, then T-3, until no entry has the name. It creates
// nothing, so the id stays free only until someone makes that folder.
std::string unused_backup_id(const std::filesystem::path& serato_folder,
                             const std::string& timestamp) {
  std::string backup_id = timestamp;
  for (int suffix = 2; entry_exists(backup_session_dir(serato_folder, backup_id)); ++suffix) {
    backup_id = timestamp + "-" + std::to_string(suffix);
  }
  return backup_id;
}

std::string new_backup_id(const std::filesystem::path& serato_folder) {
  return unused_backup_id(serato_folder, backup_timestamp());
}

// Looks only at the newest kSweptBackupFolders sessions, which bounds the work however many
// backups have piled up.
void remove_stale_backup_temporaries(const std::filesystem::path& serato_folder) {
  const std::filesystem::path backups = serato_folder / "Tavix" / "backups";
  std::error_code error;
  std::vector<std::string> ids;
  for (std::filesystem::directory_iterator entry(backups, error), end; !error && entry != end;
       entry.increment(error)) {
    ids.push_back(platform::path_to_utf8(entry->path().filename()));
  }
  // Backup ids are local times: the greatest are the newest.
  const std::size_t swept = std::min(ids.size(), kSweptBackupFolders);
  // Only the first swept ids need to be in order; the rest stay unsorted and are not looked at.
  std::partial_sort(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(swept), ids.end(),
                    std::greater<>());
  for (std::size_t i = 0; i < swept; ++i) {
    const std::filesystem::path folder = backups / platform::path_from_utf8(ids[i]);
    // A link to a folder, or a plain file among the sessions, is passed over.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) continue;
    // A backup copy keeps its path below the Serato folder: "Subcrates/<crate file>".
    remove_stale_files(folder, is_temporary_file_name);
    // One level down is enough for "Subcrates/<crate file>"; deeper folders are not swept.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      if (entry->is_directory(error) && !entry->is_symlink(error)) {
        remove_stale_files(entry->path(), is_temporary_file_name);
      }
    }
  }
}

void remove_empty_backup_session(const std::filesystem::path& serato_folder,
                                 const std::string& backup_id) {
  const std::filesystem::path session = backup_session_dir(serato_folder, backup_id);
  std::error_code error;
  // A session that was never created, or is a link, is left alone.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(session, error))) return;
  remove_if_empty(session);
  // Removes the backups folder too if this was its last entry. While it holds anything the call
  // fails, and that error is ignored.
  std::filesystem::remove(session.parent_path(), error);
}

std::filesystem::path backup_session_dir(const std::filesystem::path& serato_folder,
                                         const std::string& backup_id) {
  return serato_folder / "Tavix" / "backups" / platform::path_from_utf8(backup_id);
}

// For a single file: it makes a batch of its own and commits it at once. A missing source commits
// an empty batch.
Status backup_file(const std::filesystem::path& serato_folder, const std::string& backup_id,
                   const std::filesystem::path& relative_path) {
  WriteBatch batch(serato_folder);
  if (auto staged = backup_file(serato_folder, backup_id, relative_path, batch); !staged) {
    return staged;
  }
  return batch.commit();
}

// Only stages the rename, so the backup has its final name once the caller commits the batch.
Status backup_file(const std::filesystem::path& serato_folder, const std::string& backup_id,
                   const std::filesystem::path& relative_path, WriteBatch& batch) {
  auto copy = backup_to_temporary(serato_folder, backup_id, relative_path, batch);
  if (!copy) return std::move(copy).take_error();
  // An empty optional means there was no source file and so nothing to rename.
  if (*copy) batch.stage_rename(**copy);
  return {};
}

// Leaves the rename to the caller, who has to stage it in a batch; until then the copy exists only
// under its temporary name.
Result<std::optional<PendingRename>> backup_to_temporary(const std::filesystem::path& serato_folder,
                                                         const std::string& backup_id,
                                                         const std::filesystem::path& relative_path,
                                                         WriteBatch& batch) {
  // Checked before any path is built, since ".." could lead both the source and the copy out of
  // their folders.
  if (!stays_inside(relative_path)) {
    return make_error("Refusing to back up a path outside the Serato folder: '" +
                      path_display_text(relative_path) + "'");
  }
  const std::filesystem::path source = serato_folder / relative_path;
  std::error_code error;
  const auto source_status = std::filesystem::status(source, error);
  if (error || !std::filesystem::exists(source_status)) return std::optional<PendingRename>();

  // "Subcrates/a.crate" in session T goes to "Tavix/backups/T/Subcrates/a.crate".
  std::filesystem::path destination = backup_session_dir(serato_folder, backup_id) / relative_path;
  // The session folder is made only now, after the source was found, so a missing file leaves no
  // empty session behind.
  if (auto status = create_folder_chain(destination.parent_path()); !status) {
    return std::move(status).take_error();
  }
  auto temporary = batch.copy_to_temporary(source, destination);
  if (!temporary) return std::move(temporary).take_error();
  return std::optional<PendingRename>(PendingRename{std::move(*temporary), std::move(destination)});
}

}  // namespace tavix::serato
