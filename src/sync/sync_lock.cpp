#include "sync/sync_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "platform/os_error.h"

namespace tavix::sync {

const char* const kSyncBusyText =
    "Outra sincronização com esta pasta do Serato está em andamento. Aguarde ela terminar e "
    "tente de novo.";

namespace {

constexpr std::chrono::milliseconds kRetryEvery{25};

bool is_folder(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Error os_error(int error_number) { return make_error(platform::os_error_text(error_number)); }

}  // namespace

Result<SyncLock> lock_serato_folder(const std::filesystem::path& serato_folder,
                                    std::chrono::milliseconds wait) {
  if (!is_folder(serato_folder)) return SyncLock();
  const std::filesystem::path folder = serato_folder / "Tavix";
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return os_error(errno);
  const std::filesystem::path path = folder / "sync.lock";
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!file.is_open()) return os_error(errno);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return os_error(errno);
    if (std::chrono::steady_clock::now() >= deadline) return make_error(kSyncBusyText);
    std::this_thread::sleep_for(kRetryEvery);
  }
  return SyncLock(std::move(file));
}

}  // namespace tavix::sync
