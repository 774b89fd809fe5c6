#pragma once

#include <chrono>
#include <functional>

#include "sync/sync_records.h"

namespace tavix::sync {

// What an applied sync needs from the program around it.
struct SyncHost {
  // Sends one `sync-progress` event; a failed send is ignored.
  std::function<void(const SyncProgress&)> report_progress;
  // Starts the background library upload of a successful run's whole plan, never awaited.
  std::function<void(SyncPreview)> start_upload;
  // How long a sync waits for another sync of the same Serato folder to finish.
  std::chrono::milliseconds lock_wait{10'000};
};

}  // namespace tavix::sync
