#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>
#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "lib/runtime/blocking_pool.h"

namespace tavix {

// The async runtime: workers (one per logical processor) that run the command tasks and
// background jobs as coroutines, and a pool for work that blocks.
class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Stops the workers and waits for them; tasks not yet finished are dropped. Idempotent.
  void shutdown();

  asio::thread_pool::executor_type executor() { return workers_.get_executor(); }
  BlockingPool& blocking_pool() { return blocking_; }

  // Starts a task that nobody awaits; it ends at the latest with the process.
  template <class T>
  void spawn_detached(asio::awaitable<T> task) {
    asio::co_spawn(executor(), std::move(task), asio::detached);
  }

  // Runs one task to completion, blocking the calling thread (never a worker) until it is done.
  template <class T>
  T block_on(asio::awaitable<T> task) {
    return asio::co_spawn(executor(), std::move(task), asio::use_future).get();
  }

 private:
  BlockingPool blocking_;
  asio::thread_pool workers_;
};

// Runs `work` on the blocking pool and resumes the awaiting task on its own executor with the
// result. An exception that `work` throws (out of memory, a thread it cannot start) is thrown
// again in the awaiting task, whose own failure handling turns it into its text.
template <class F>
auto run_blocking(Runtime& runtime, F work) -> asio::awaitable<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  auto& pool = runtime.blocking_pool();
  // The initiations are named locals, not temporaries of the co_await expressions: g++ 12 may
  // destroy such temporaries twice across the suspension.
  if constexpr (std::is_void_v<R>) {
    auto start = [&pool, work = std::move(work)](auto handler) mutable {
      pool.submit(UniqueCallback([work = std::move(work), handler = std::move(handler)]() mutable {
        std::exception_ptr failure;
        try {
          work();
        } catch (...) {
          failure = std::current_exception();
        }
        auto executor = asio::get_associated_executor(handler);
        asio::post(executor, [handler = std::move(handler), failure]() mutable {
          std::move(handler)(failure);
        });
      }));
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
        std::move(start), asio::use_awaitable);
  } else {
    auto start = [&pool, work = std::move(work)](auto handler) mutable {
      pool.submit(UniqueCallback([work = std::move(work), handler = std::move(handler)]() mutable {
        std::exception_ptr failure;
        std::optional<R> result;
        try {
          result.emplace(work());
        } catch (...) {
          failure = std::current_exception();
        }
        auto executor = asio::get_associated_executor(handler);
        asio::post(executor,
                   [handler = std::move(handler), failure, result = std::move(result)]() mutable {
                     std::move(handler)(failure, std::move(result));
                   });
      }));
    };
    std::optional<R> result =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                      void(std::exception_ptr, std::optional<R>)>(
            std::move(start), asio::use_awaitable);
    co_return std::move(*result);
  }
}

}  // namespace tavix
