/*
 * Lets coroutines take turns by queueing their completion handlers, so no thread blocks while a
 * task waits. lock() first tries the free path and otherwise parks a callback in waiters_.
 * unlock() runs the oldest callback, which posts its coroutine to that coroutine's own executor.
 */
#include "lib/runtime/async_mutex.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace tavix {

AsyncLock& AsyncLock::operator=(AsyncLock&& other) noexcept {
  if (this != &other) {
    // Overwriting mutex_ without this release would leave the mutex held so far locked for good.
    unlock();
    mutex_ = std::exchange(other.mutex_, nullptr);
  }
  return *this;
}

void AsyncLock::unlock() {
  if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->unlock();
}

bool AsyncMutex::try_lock() {
  std::lock_guard guard(state_mutex_);
  if (locked_) return false;
  locked_ = true;
  return true;
}

asio::awaitable<AsyncLock> AsyncMutex::lock() {
  if (try_lock()) co_return AsyncLock(this);
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this](auto handler) {
        auto resume = [handler = std::move(handler)]() mutable {
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, std::move(handler));
        };
        // The recheck and the queueing share one guard, so an unlock() can't slip between them and
        // leave this waiter asleep.
        std::unique_lock guard(state_mutex_);
        if (!locked_) {
          // Freed between try_lock and here.
          locked_ = true;
          guard.unlock();
          resume();
          return;
        }
        waiters_.emplace_back(std::move(resume));
      },
      asio::use_awaitable);
  co_return AsyncLock(this);
}

void AsyncMutex::unlock() {
  UniqueCallback next;
  {
    std::lock_guard guard(state_mutex_);
    if (waiters_.empty()) {
      locked_ = false;
      return;
    }
    // The mutex stays locked: ownership passes straight to the next waiter.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

}  // namespace tavix
