#include "lib/runtime/blocking_pool.h"

#include <system_error>

namespace tavix {

BlockingPool::BlockingPool(std::size_t max_threads) : max_threads_(max_threads) {}

BlockingPool::~BlockingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void BlockingPool::submit(UniqueCallback job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  wake_.notify_one();
  if (idle_ >= jobs_.size() || threads_.size() >= max_threads_) return;
  try {
    threads_.emplace_back([this] { work(); });
  } catch (const std::system_error&) {
    // No new thread to be had: the job waits for one that is there, or, with none at all, runs
    // here. Throwing would leave the job queued with the awaiting task's handler in it.
    if (!threads_.empty()) return;
    UniqueCallback here = std::move(jobs_.back());
    jobs_.pop_back();
    lock.unlock();
    here();
  }
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping
    UniqueCallback job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace tavix
