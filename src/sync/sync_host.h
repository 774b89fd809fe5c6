#pragma once

#include <chrono>
#include <functional>

#include "serato/track_paths.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// What an applied sync needs from the program around it.
struct SyncHost {
  // Sends one `sync-progress` event; a failed send is ignored.
  std::function<void(const SyncProgress&)> report_progress;
  // Starts the background library upload of a successful run's whole plan, never awaited; the
  // plan's tracks are found on disk through the track paths of its Serato folder.
  std::function<void(SyncPreview, serato::TrackPaths)> start_upload;
  // How long a sync waits for another sync of the same Serato folder to finish.
  std::chrono::milliseconds lock_wait{10'000};
};

}  // namespace tavix::sync
