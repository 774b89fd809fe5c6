#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/runtime/unique_callback.h"

namespace tavix {

// Threads for work that blocks (file walks, decoding, encoding, waits on a child process).
// A thread is started only when no idle one is there, up to `max_threads`; beyond that,
// jobs wait in order. submit() never throws for want of a thread: the job then waits, or runs
// on the caller when the pool has no thread at all.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 512);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(UniqueCallback job);
  std::size_t thread_count() const;

 private:
  void work();

  const std::size_t max_threads_;
  // Guards the queue, the counts and the stop flag.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueCallback> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace tavix
