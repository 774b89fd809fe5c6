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
    crates.push_back(library::CrateTracks{change.tracks_after, change.source_path});
  }
  return crates;
}

}  // namespace

library::LibraryUpload plan_upload(const account::WebService& service,
                                   std::shared_ptr<account::AccountState> account,
                                   SyncPreview plan) {
  auto kept_plan = std::make_shared<const SyncPreview>(std::move(plan));
  return [service, account = std::move(account),
          kept_plan = std::move(kept_plan)]() -> asio::awaitable<Status> {
    const std::vector<library::CrateTracks> crates = crate_tracks_of(*kept_plan);
    co_return co_await library::upload_library(service, *account, crates);
  };
}

}  // namespace tavix::sync
