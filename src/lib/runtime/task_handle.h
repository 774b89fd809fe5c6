#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "lib/runtime/runtime.h"
#include "lib/runtime/unique_callback.h"

namespace tavix {

// A task started at once on the runtime whose outcome can be awaited later, once. Dropping the
// handle leaves the task running.
template <class T>
class TaskHandle {
 public:
  // The task's value, or a description of how it ended without one.
  asio::awaitable<Result<T>> join() {
    auto state = state_;
    auto start = [state](auto handler) {
      auto resume = [handler = std::move(handler)]() mutable {
        auto executor = asio::get_associated_executor(handler);
        asio::post(executor, std::move(handler));
      };
      std::unique_lock guard(state->mutex);
      if (state->outcome) {
        guard.unlock();
        resume();
        return;
      }
      state->waiter = UniqueCallback(std::move(resume));
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(start),
                                                                          asio::use_awaitable);
    std::lock_guard guard(state->mutex);
    co_return std::move(*state->outcome);
  }

  // Starts `task` on the runtime's workers; `name` names it in the description of a crash.
  static TaskHandle spawn(Runtime& runtime, asio::awaitable<T> task, std::string name) {
    TaskHandle handle;
    auto state = handle.state_;
    asio::co_spawn(runtime.executor(), std::move(task),
                   [state, name = std::move(name)](std::exception_ptr failure, T value) mutable {
                     UniqueCallback waiter;
                     {
                       std::lock_guard guard(state->mutex);
                       if (failure) {
                         state->outcome.emplace(make_error(describe(name, failure)));
                       } else {
                         state->outcome.emplace(std::move(value));
                       }
                       waiter = std::move(state->waiter);
                     }
                     if (waiter) waiter();
                   });
    return handle;
  }

 private:
  struct State {
    // Guards the outcome and the waiter.
    std::mutex mutex;
    std::optional<Result<T>> outcome;
    UniqueCallback waiter;
  };

  static std::string describe(const std::string& name, const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& error) {
      return "task " + name + " panicked with message \"" + error.what() + "\"";
    } catch (...) {
      return "task " + name + " panicked";
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tavix
