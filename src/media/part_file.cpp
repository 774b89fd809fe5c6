#include "media/part_file.h"

#include <string>
#include <vector>

#include "lib/part_file_name.h"
#include "media/track_file_name.h"
#include "media/write_errors.h"
#include "platform/path_text.h"

namespace tavix::media {

namespace {

// Takes the writer's lock on a part file just created. False when a sweep removed the file
// before the lock was had: the name is free again. Where the file system has no locks, the
// file goes unlocked (and a sweep cannot lock it either, so it leaves it alone).
bool lock_new_part(const platform::FileHandle& file) {
  if (!platform::lock_exclusively(file, true)) return true;
  auto opened = platform::info_of(file);
  return opened && opened->link_count > 0;
}

// Whether a recorded part file stays recorded: removes it when it is still the file we made
// and no writer holds its lock. Gone, or another file now: forgotten, and never touched. Out
// of reach (a drive unplugged): kept for a later run.
bool keep_unless_stale(const RecordedPartFile& entry) {
  auto dir = platform::Folder::open(entry.path.parent_path());
  if (!dir) return !dir.error().not_found();
  const std::string name = platform::path_to_utf8(entry.path.filename());
  auto file = dir->open_entry_no_follow(name);
  if (!file) return !file.error().not_found();
  auto opened = platform::info_of(*file);
  if (!opened) return true;
  if (opened->kind != platform::EntryKind::kFile || opened->identity != entry.identity) {
    return false;
  }
  auto locked = platform::lock_exclusively(*file, false);
  if (!locked || !*locked) return true;  // its writer is at work
  auto named = dir->entry_info(name, false);
  if (!named || named->identity != entry.identity) return false;
  return !dir->remove_entry(name);
}

}  // namespace

void remove_stale_part_files(const PartFileRecord& record) {
  (void)record.retain(keep_unless_stale);
}

void remove_stale_part_files() {
  if (auto record = PartFileRecord::of_this_user()) remove_stale_part_files(*record);
}

Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name) {
  auto record = PartFileRecord::of_this_user();
  if (!record) return make_error(std::string(kUnrecordedPartPrefix) + record.error());
  remove_stale_part_files(*record);
  for (std::uint32_t n = 1;;) {
    auto final_path = numbered_path(folder, file_name, n);
    if (is_name_taken(final_path) && n != UINT32_MAX) {
      ++n;
      continue;
    }
    auto part_path = part_path_for(final_path);
    auto file = platform::open_file_checked(part_path, platform::OpenMode::kCreateNewReadWrite);
    if (file) {
      // The lock outlives the writing handle, and must let TagLib open the file to tag it.
      auto lock = platform::open_lock_holder(*file);
      if (!lock) {
        (void)platform::remove_file(part_path);
        return make_error(destination_error_text(lock.error()));
      }
      if (!lock_new_part(*lock)) continue;  // swept away: the same name again
      // Recorded before a byte is written, so that whatever befalls the writer, a later run
      // knows the file for ours.
      auto made = platform::info_of(*lock);
      Status recorded = made ? record->add(RecordedPartFile{part_path, made->identity})
                             : Status(made.take_error());
      if (!recorded) {
        (void)platform::remove_file(part_path);
        return make_error(std::string(kUnrecordedPartPrefix) + recorded.error());
      }
      return PartFile{folder,
                      file_name,
                      n,
                      std::move(final_path),
                      std::move(part_path),
                      std::move(*file),
                      std::move(*lock),
                      std::move(*record)};
    }
    if (!file.error().already_exists() || n == UINT32_MAX) {
      return make_error(destination_error_text(file.error()));
    }
    ++n;
  }
}

Result<std::filesystem::path> move_part_into_place(PartFile& part) {
  // The lock goes with the last descriptor, once the part file has its final name or has failed.
  struct Unlock {
    PartFile& part;
    ~Unlock() { (void)part.lock.close(); }
  } unlock{part};
  if (auto closed = part.file.close(); !closed) {
    return make_error(destination_error_text(closed.error()));
  }
  for (std::uint32_t n = part.number;; ++n) {
    auto target = numbered_path(part.folder, part.file_name, n);
    auto moved = platform::rename_without_replacing(part.part_path, target);
    if (moved) {
      (void)part.record.forget(part.part_path);
      return target;
    }
    if (!moved.error().already_exists() || n == UINT32_MAX) {
      return make_error(destination_error_text(moved.error()));
    }
  }
}

void discard_part_file(PartFile& part) {
  (void)part.file.close();
  if (platform::remove_file(part.part_path)) (void)part.record.forget(part.part_path);
  (void)part.lock.close();
}

}  // namespace tavix::media
