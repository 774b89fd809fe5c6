#include "sync/sync_lock.h"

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

}  // namespace

Result<SyncLock> lock_serato_folder(const std::filesystem::path& serato_folder,
                                    std::chrono::milliseconds wait) {
  if (!is_folder(serato_folder)) return SyncLock();
  const std::filesystem::path folder = serato_folder / "Tavix";
  if (auto made = platform::make_folder(folder); !made && !made.error().already_exists()) {
    return made.take_error();
  }
  auto file = platform::open_file(folder / "sync.lock", platform::OpenMode::kReadWriteCreate);
  if (!file) return std::move(file).take_error();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    auto locked = platform::lock_exclusively(*file, false);
    if (!locked) return locked.take_error();
    if (*locked) break;
    if (std::chrono::steady_clock::now() >= deadline) return make_error(kSyncBusyText);
    std::this_thread::sleep_for(kRetryEvery);
  }
  return SyncLock(std::move(*file));
}

}  // namespace tavix::sync
