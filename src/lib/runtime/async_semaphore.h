#pragma once

#include <asio/awaitable.hpp>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

#include "lib/runtime/unique_callback.h"

namespace tavix {

class AsyncSemaphore;

// One permit of an AsyncSemaphore, given back when dropped.
class AsyncPermit {
 public:
  AsyncPermit() = default;
  explicit AsyncPermit(AsyncSemaphore* semaphore) : semaphore_(semaphore) {}
  AsyncPermit(AsyncPermit&& other) noexcept
      : semaphore_(std::exchange(other.semaphore_, nullptr)) {}
  AsyncPermit& operator=(AsyncPermit&& other) noexcept;
  AsyncPermit(const AsyncPermit&) = delete;
  AsyncPermit& operator=(const AsyncPermit&) = delete;
  ~AsyncPermit() { release(); }

  void release();

 private:
  AsyncSemaphore* semaphore_ = nullptr;
};

// A counting semaphore for tasks: a task waiting for a permit is suspended, its worker stays
// free; waiters get permits in the order they asked.
class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(std::size_t permits) : available_(permits) {}
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  asio::awaitable<AsyncPermit> acquire();

 private:
  friend class AsyncPermit;
  void release();

  // Guards the free permits and the queue of suspended waiters.
  std::mutex state_mutex_;
  std::size_t available_;
  std::deque<UniqueCallback> waiters_;
};

}  // namespace tavix
