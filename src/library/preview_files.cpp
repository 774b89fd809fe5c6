/*
 * Holds the track paths of one scan result as a set and answers exact-match lookups under a mutex.
 */
#include "library/preview_files.h"

namespace tavix::library {

void PreviewFiles::allow_only(const DuplicateScanResult& result) {
  std::unordered_set<std::string> paths;
  std::size_t track_count = 0;
  for (const DuplicateGroup& group : result.groups) track_count += group.tracks.size();
  paths.reserve(track_count);
  for (const DuplicateGroup& group : result.groups) {
    for (const DuplicateTrack& track : group.tracks) paths.insert(track.path);
  }
  std::lock_guard lock(mutex_);
  // The old set ends up in `paths`, declared before the lock, so it is freed after unlocking.
  paths_.swap(paths);
}

bool PreviewFiles::is_allowed(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return paths_.contains(path);
}

}  // namespace tavix::library
