#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "lib/runtime/unique_callback.h"

namespace tavix {

// Values handed from any thread to one task, in order. The task waits for the next value
// without holding its worker; after close() and the last value it gets none.
template <class T>
class AsyncChannel {
 public:
  void push(T value) {
    UniqueCallback wake;
    {
      std::lock_guard lock(mutex_);
      values_.push_back(std::move(value));
      wake = std::move(waiter_);
    }
    if (wake) wake();
  }

  void close() {
    UniqueCallback wake;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      wake = std::move(waiter_);
    }
    if (wake) wake();
  }

  // The next value, or none once the channel is closed and empty. One waiter at a time.
  asio::awaitable<std::optional<T>> next() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!values_.empty()) {
          T value = std::move(values_.front());
          values_.pop_front();
          co_return value;
        }
        if (closed_) co_return std::nullopt;
      }
      auto wait = [this](auto handler) {
        auto resume = [handler = std::move(handler)]() mutable {
          auto executor = asio::get_associated_executor(handler);
          asio::post(executor, std::move(handler));
        };
        std::unique_lock lock(mutex_);
        if (!values_.empty() || closed_) {
          lock.unlock();
          resume();
          return;
        }
        waiter_ = UniqueCallback(std::move(resume));
      };
      co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(wait),
                                                                            asio::use_awaitable);
    }
  }

 private:
  // Guards the values, the closed flag and the waiting task.
  std::mutex mutex_;
  std::deque<T> values_;
  bool closed_ = false;
  UniqueCallback waiter_;
};

}  // namespace tavix
