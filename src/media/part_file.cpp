#include "media/part_file.h"

#include <string>
#include <vector>

#include "lib/part_file_name.h"
#include "media/track_file_name.h"
#include "media/write_errors.h"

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

// Removes one part file when it is a regular file of ours whose lock nobody holds, and it is
// still the file under that name once the lock is had.
void remove_if_stale(const platform::Folder& folder, std::string_view name) {
  auto file = folder.open_entry_no_follow(name);
  if (!file) return;
  auto opened = platform::info_of(*file);
  if (!opened || opened->kind != platform::EntryKind::kFile || !opened->owned_by_user) return;
  auto locked = platform::lock_exclusively(*file, false);
  if (!locked || !*locked) return;  // its writer is at work
  auto named = folder.entry_info(name, false);
  if (!named || named->identity != opened->identity) return;
  (void)folder.remove_entry(name);
}

}  // namespace

void remove_stale_part_files(const std::filesystem::path& folder) {
  auto dir = platform::Folder::open(folder);
  if (!dir) return;
  std::vector<std::string> names;
  (void)dir->list([&names](std::string_view name, platform::EntryKind) {
    if (is_part_file_name(name)) names.emplace_back(name);
  });
  for (const std::string& name : names) remove_if_stale(*dir, name);
}

Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name) {
  remove_stale_part_files(folder);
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
      return PartFile{
          folder,           file_name,       n, std::move(final_path), std::move(part_path),
          std::move(*file), std::move(*lock)};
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
    if (moved) return target;
    if (!moved.error().already_exists() || n == UINT32_MAX) {
      return make_error(destination_error_text(moved.error()));
    }
  }
}

void discard_part_file(PartFile& part) {
  (void)part.file.close();
  (void)platform::remove_file(part.part_path);
  (void)part.lock.close();
}

}  // namespace tavix::media
