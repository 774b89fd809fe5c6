#pragma once

#include <asio/awaitable.hpp>
#include <deque>
#include <mutex>
#include <utility>

#include "lib/runtime/unique_callback.h"

namespace tavix {

class AsyncMutex;

// Ownership of an AsyncMutex; releasing it hands the mutex to the next waiter.
class AsyncLock {
 public:
  AsyncLock() = default;
  explicit AsyncLock(AsyncMutex* mutex) : mutex_(mutex) {}
  AsyncLock(AsyncLock&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
  AsyncLock& operator=(AsyncLock&& other) noexcept;
  AsyncLock(const AsyncLock&) = delete;
  AsyncLock& operator=(const AsyncLock&) = delete;
  ~AsyncLock() { unlock(); }

  void unlock();

 private:
  AsyncMutex* mutex_ = nullptr;
};

// A mutex for tasks: a task that waits for it is suspended, its worker thread stays free.
// Waiters get it in the order they asked.
class AsyncMutex {
 public:
  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  asio::awaitable<AsyncLock> lock();
  bool try_lock();

 private:
  friend class AsyncLock;
  void unlock();

  // Guards the locked flag and the queue of suspended waiters.
  std::mutex state_mutex_;
  bool locked_ = false;
  std::deque<UniqueCallback> waiters_;
};

// A value that tasks reach only while they hold its AsyncMutex.
template <class T>
class AsyncGuarded {
 public:
  // The value while the lock is held.
  class Access {
   public:
    Access(AsyncLock lock, T* value) : lock_(std::move(lock)), value_(value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    AsyncLock lock_;
    T* value_;
  };

  asio::awaitable<Access> lock() {
    AsyncLock held = co_await mutex_.lock();
    co_return Access(std::move(held), &value_);
  }

 private:
  AsyncMutex mutex_;
  T value_{};
};

}  // namespace tavix
