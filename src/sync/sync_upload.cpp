/*
 * Packs a plan, its track paths and the account state into a callable that starts the library
 * upload when invoked.
 */
#include "sync/sync_upload.h"

#include "account/account_state.h"
#include "account/web_service.h"
#include "library/upload_library.h"

namespace tavix::sync {

namespace {

std::vector<library::CrateTracks> crate_tracks_of(const SyncPreview& plan) {
  std::vector<library::CrateTracks> crates;
  crates.reserve(plan.changes.size());
  for (const CrateChange& change : plan.changes) {
    // Changes of every kind go in, unchanged and removed ones too.
    crates.push_back(library::CrateTracks{change.tracks_after, change.source_path});
  }
  return crates;
}

}  // namespace

library::LibraryUpload plan_upload(const account::WebService& service,
                                   std::shared_ptr<account::AccountState> account, SyncPreview plan,
                                   serato::TrackPaths track_paths) {
  auto kept_plan = std::make_shared<const SyncPreview>(std::move(plan));
  auto kept_paths = std::make_shared<const serato::TrackPaths>(std::move(track_paths));
  // The coroutine body reads its captures through this callable, so the callable must outlive the
  // awaitable it returns; copies of it share one plan.
  return [service, account = std::move(account), kept_plan = std::move(kept_plan),
          kept_paths = std::move(kept_paths)]() -> asio::awaitable<Status> {
    const std::vector<library::CrateTracks> crates = crate_tracks_of(*kept_plan);
    co_return co_await library::upload_library(service, *account, crates, *kept_paths);
  };
}

}  // namespace tavix::sync
