#pragma once

#include <chrono>
#include <filesystem>

#include "base/result.h"
#include "platform/file_system.h"

namespace tavix::sync {

// The text when another sync holds the Serato folder for longer than the wait.
extern const char* const kSyncBusyText;

// Holds the advisory lock of one Serato folder (an exclusive lock on "Tavix/sync.lock" inside it)
// until dropped, so that two syncs (the window and tavix-invoke, two windows) never write the same
// crates and bookkeeping files at once.
class SyncLock {
 public:
  SyncLock() = default;
  SyncLock(platform::FileHandle file, std::filesystem::path path, bool made_file, bool made_folder)
      : file_(std::move(file)),
        path_(std::move(path)),
        made_file_(made_file),
        made_folder_(made_folder) {}

  bool is_held() const { return file_.is_open(); }

  // For a run that failed: removes the lock file and the "Tavix" folder when this lock made
  // them (the folder only while it is empty), then lets go, so that the run leaves nothing.
  void release_leaving_nothing();

 private:
  platform::FileHandle file_;  // the lock ends when it is closed
  std::filesystem::path path_;
  bool made_file_ = false;
  bool made_folder_ = false;
};

// Takes the Serato folder's lock, waiting up to `wait` for another sync to finish; then fails
// with kSyncBusyText. A Serato folder that is not a folder is not locked (the sync's own
// checks report it). Other failures give the system's text.
Result<SyncLock> lock_serato_folder(const std::filesystem::path& serato_folder,
                                    std::chrono::milliseconds wait);

}  // namespace tavix::sync
