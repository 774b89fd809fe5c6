#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tavix::testing {

// What std::latch does, on a mutex and a condition variable. The Windows build's C++ library
// (GCC 12's, without a native wait) can lose std::latch's wake-up: its wait reads the count and
// then sleeps without the lock that count_down's notify would need, so a busy machine hangs it.
class Countdown {
 public:
  explicit Countdown(std::ptrdiff_t count) : count_(count) {}

  void count_down() {
    std::lock_guard lock(mutex_);
    if (--count_ <= 0) reached_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [this] { return count_ <= 0; });
  }

  void arrive_and_wait() {
    count_down();
    wait();
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::ptrdiff_t count_;
};

}  // namespace tavix::testing
