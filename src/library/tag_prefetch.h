#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/track_tags.h"

namespace tavix::library {

// A track file with the duplicate keys of its artist and title; both keys are empty unless
// both texts are present and not blank.
struct KeyedTrackFile {
  TrackFile file;
  std::string artist_key;
  std::string title_key;
};

// Reads the track files of a list and makes their keys on a few worker threads, a bounded
// distance ahead of the reader, and hands them out in list order. Each file is read once.
class TagPrefetch {
 public:
  explicit TagPrefetch(const std::vector<std::string>& paths);
  ~TagPrefetch();
  TagPrefetch(const TagPrefetch&) = delete;
  TagPrefetch& operator=(const TagPrefetch&) = delete;

  // The file at `index`, waiting for it when needed; indexes are taken in increasing order.
  std::optional<KeyedTrackFile> take(std::size_t index);

 private:
  void work();

  const std::vector<std::string>& paths_;
  // Guards everything below; held only to claim an index or to hand over a result.
  std::mutex mutex_;
  // The reader waits on `ready_` for its file, the workers on `room_` for a free place.
  std::condition_variable ready_;
  std::condition_variable room_;
  std::vector<std::optional<KeyedTrackFile>> files_;
  std::vector<bool> is_ready_;
  std::size_t next_claim_ = 0;
  std::size_t taken_ = 0;
  // The index the reader waits for.
  std::size_t awaited_ = 0;
  bool is_stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tavix::library
