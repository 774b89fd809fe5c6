#include "library/tag_prefetch.h"

#include <algorithm>

#include "lib/utf8.h"
#include "library/duplicate_key.h"
#include "platform/usable_cores.h"

namespace tavix::library {

namespace {

// How far the workers may run ahead of the reader, which bounds the memory held.
constexpr std::size_t kWindow = 512;
// Below this many files threads cost more than they save.
constexpr std::size_t kMinimumForThreads = 64;

std::size_t worker_count(std::size_t files) {
  if (files < kMinimumForThreads) return 0;
  return std::clamp<std::size_t>(platform::usable_cores(), 1, 8);
}

std::optional<KeyedTrackFile> read_keyed_track_file(const std::string& path) {
  auto file = read_track_file(path);
  if (!file) return std::nullopt;
  KeyedTrackFile keyed{std::move(*file), {}, {}};
  const TrackTags& tags = keyed.file.tags;
  if (tags.artist && tags.title && !is_unicode_blank(*tags.artist) &&
      !is_unicode_blank(*tags.title)) {
    keyed.artist_key = duplicate_key_text(*tags.artist);
    keyed.title_key = duplicate_key_text(*tags.title);
  }
  return keyed;
}

}  // namespace

TagPrefetch::TagPrefetch(const std::vector<std::string>& paths)
    : paths_(paths), files_(paths.size()), is_ready_(paths.size(), false) {
  const std::size_t count = worker_count(paths.size());
  for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
}

TagPrefetch::~TagPrefetch() {
  {
    std::lock_guard lock(mutex_);
    is_stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void TagPrefetch::work() {
  while (true) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] {
        return is_stopping_ || next_claim_ >= paths_.size() || next_claim_ < taken_ + kWindow;
      });
      if (is_stopping_ || next_claim_ >= paths_.size()) return;
      index = next_claim_++;
    }
    auto file = read_keyed_track_file(paths_[index]);
    bool is_awaited;
    {
      std::lock_guard lock(mutex_);
      files_[index] = std::move(file);
      is_ready_[index] = true;
      is_awaited = index == awaited_;
    }
    // Only the file the reader takes next can end its wait.
    if (is_awaited) ready_.notify_one();
  }
}

std::optional<KeyedTrackFile> TagPrefetch::take(std::size_t index) {
  if (workers_.empty()) return read_keyed_track_file(paths_[index]);
  std::unique_lock lock(mutex_);
  awaited_ = index;
  ready_.wait(lock, [&] { return is_ready_[index]; });
  std::optional<KeyedTrackFile> file = std::move(files_[index]);
  files_[index].reset();
  taken_ = index + 1;
  lock.unlock();
  // One more place ahead of the reader: one worker may claim it.
  room_.notify_one();
  return file;
}

}  // namespace tavix::library
