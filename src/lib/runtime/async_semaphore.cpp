#include "lib/runtime/async_semaphore.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

namespace tavix {

AsyncPermit& AsyncPermit::operator=(AsyncPermit&& other) noexcept {
  if (this != &other) {
    release();
    semaphore_ = std::exchange(other.semaphore_, nullptr);
  }
  return *this;
}

void AsyncPermit::release() {
  if (semaphore_ != nullptr) std::exchange(semaphore_, nullptr)->release();
}

asio::awaitable<AsyncPermit> AsyncSemaphore::acquire() {
  // A named initiation: g++ 12 may destroy a temporary of the co_await expression twice.
  auto start = [this](auto handler) {
    auto resume = [handler = std::move(handler)]() mutable {
      auto executor = asio::get_associated_executor(handler);
      asio::post(executor, std::move(handler));
    };
    std::unique_lock guard(state_mutex_);
    // Nobody may overtake a task that is already waiting.
    if (available_ > 0 && waiters_.empty()) {
      --available_;
      guard.unlock();
      resume();
      return;
    }
    waiters_.emplace_back(std::move(resume));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(start),
                                                                        asio::use_awaitable);
  co_return AsyncPermit(this);
}

void AsyncSemaphore::release() {
  UniqueCallback next;
  {
    std::lock_guard guard(state_mutex_);
    if (waiters_.empty()) {
      ++available_;
      return;
    }
    // The permit passes straight to the first waiter.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();
}

}  // namespace tavix
