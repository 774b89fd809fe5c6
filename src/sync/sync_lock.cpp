/*
 * Takes an exclusive file lock inside a Serato folder by polling, and returns it with a note of
 * whether this run created the lock file and its folder. Each pass makes the folder, opens and
 * locks the file, then checks that the path still names that file, starting over if not. One
 * deadline spans all passes.
 */
#include "sync/sync_lock.h"

#include <system_error>
#include <thread>

#include "platform/file_system.h"

namespace tavix::sync {

const char* const kSyncBusyText =
    "Outra sincronização com esta pasta do Serato está em andamento. Aguarde ela terminar e "
    "tente de novo.";

namespace {

constexpr std::chrono::milliseconds kRetryEvery{25};

bool is_folder(const std::filesystem::path& path) {
  return platform::kind_at(path) == platform::EntryKind::kFolder;
}

// A failed run removes a lock file it made while holding it: whoever was waiting on that file
// then holds a lock on a file without a name, and must take the one at the path instead.
bool still_named(const platform::FileHandle& file, const std::filesystem::path& path) {
  auto held = platform::info_of(file);
  auto named = platform::info_at(path, false);
  return held && named && held->identity == named->identity;
}

}  // namespace

void SyncLock::release_leaving_nothing() {
  if (!is_held()) return;
  if (made_file_) (void)platform::remove_file(path_);
  // Closing comes after the removal, so the file loses its name while the lock is still held.
  file_ = platform::FileHandle();
  if (made_folder_) {
    std::error_code ignored;
    // Unlike remove_all, this fails on a folder with anything in it, which keeps other files
    // there.
    std::filesystem::remove(path_.parent_path(), ignored);
  }
}

Result<SyncLock> lock_serato_folder(const std::filesystem::path& serato_folder,
                                    std::chrono::milliseconds wait) {
  // Success here carries a lock for which is_held() is false.
  if (!is_folder(serato_folder)) return SyncLock();
  const std::filesystem::path folder = serato_folder / "Tavix";
  const std::filesystem::path path = folder / "sync.lock";
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    bool made_folder = false;
    if (auto made = platform::make_folder(folder); made) {
      made_folder = true;
    } else if (!made.error().already_exists()) {
      return made.take_error();
    }
    // Asked before the open, which creates a missing file.
    const bool made_file = !platform::name_exists(path);
    auto file = platform::open_file(path, platform::OpenMode::kReadWriteCreate);
    if (!file) return std::move(file).take_error();
    while (true) {
      auto locked = platform::lock_exclusively(*file, false);
      if (!locked) return locked.take_error();
      if (*locked) break;
      // Checked after a try, so even a zero wait makes one attempt; 10,000 ms allows roughly 400.
      if (std::chrono::steady_clock::now() >= deadline) return make_error(kSyncBusyText);
      std::this_thread::sleep_for(kRetryEvery);
    }
    if (still_named(*file, path)) {
      return SyncLock(std::move(*file), path, made_file, made_folder);
    }
    if (std::chrono::steady_clock::now() >= deadline) return make_error(kSyncBusyText);
  }
}

}  // namespace tavix::sync
