#include "lib/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "lib/runtime/async_mutex.h"
#include "support/countdown.h"

namespace tavix {
namespace {

asio::awaitable<void> yield_to_others() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

struct CounterRun {
  AsyncGuarded<int> counter;
  std::atomic<int> holders = 0;
  std::atomic<int> most_holders = 0;
};

// A coroutine function, not a capturing lambda: its arguments live in its frame, while a
// lambda's captures would die with the temporary closure before the task ends.
asio::awaitable<void> bump_under_lock(CounterRun& run, int rounds, testing::Countdown& done) {
  for (int round = 0; round < rounds; ++round) {
    auto value = co_await run.counter.lock();
    run.most_holders = std::max(run.most_holders.load(), ++run.holders);
    const int seen = *value;
    co_await yield_to_others();  // other tasks run while this one holds the lock
    *value = seen + 1;
    --run.holders;
  }
  done.count_down();
}

TEST(AsyncMutex, AdmitsOneHolderAtATimeAcrossWorkers) {
  Runtime runtime;
  CounterRun run;
  constexpr int kTasks = 64;
  constexpr int kRounds = 20;
  testing::Countdown done(kTasks);
  for (int task = 0; task < kTasks; ++task) {
    runtime.spawn_detached(bump_under_lock(run, kRounds, done));
  }
  done.wait();
  EXPECT_EQ(run.most_holders.load(), 1);
  EXPECT_EQ(runtime.block_on(
                [&]() -> asio::awaitable<int> { co_return *(co_await run.counter.lock()); }()),
            kTasks * kRounds);
}

TEST(RunBlocking, RunsOffTheWorkersAndResumesOnThem) {
  Runtime runtime;
  auto [work_thread, resumed_thread, value] =
      runtime.block_on([&]() -> asio::awaitable<std::tuple<std::thread::id, std::thread::id, int>> {
        std::thread::id work_thread;
        const int value = co_await run_blocking(runtime, [&] {
          work_thread = std::this_thread::get_id();
          return 42;
        });
        co_return std::make_tuple(work_thread, std::this_thread::get_id(), value);
      }());
  EXPECT_EQ(value, 42);
  EXPECT_NE(work_thread, resumed_thread);
  EXPECT_NE(work_thread, std::this_thread::get_id());
}

// Work that throws on the pool (out of memory, a thread it cannot start) must not end the
// program: the awaiting task gets the exception, and the pool goes on with the next job.
TEST(RunBlocking, AnExceptionOfTheWorkIsThrownInTheAwaitingTask) {
  Runtime runtime;
  const auto caught = runtime.block_on([&]() -> asio::awaitable<std::vector<std::string>> {
    std::vector<std::string> texts;
    try {
      co_await run_blocking(runtime, []() -> int { throw std::bad_alloc(); });
    } catch (const std::bad_alloc& error) {
      texts.push_back(error.what());
    }
    try {
      co_await run_blocking(runtime,
                            [] { throw std::system_error(EAGAIN, std::generic_category()); });
    } catch (const std::system_error& error) {
      texts.push_back(std::to_string(error.code().value()));
    }
    texts.push_back(std::to_string(co_await run_blocking(runtime, [] { return 7; })));
    co_return texts;
  }());
  EXPECT_EQ(caught, (std::vector<std::string>{"std::bad_alloc", std::to_string(EAGAIN), "7"}));
}

TEST(BlockingPool, GrowsBeyondTheWorkerCountForJobsThatWaitOnEachOther) {
  BlockingPool pool(512);
  constexpr int kJobs = 40;
  testing::Countdown all_running(kJobs);
  testing::Countdown finished(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    pool.submit(UniqueCallback([&] {
      all_running.arrive_and_wait();  // every job must run at the same time
      finished.count_down();
    }));
  }
  finished.wait();
  EXPECT_GE(pool.thread_count(), static_cast<std::size_t>(kJobs));
}

TEST(BlockingPool, QueuesJobsBeyondItsLimitInOrder) {
  std::vector<int> order;
  std::mutex order_mutex;
  {
    BlockingPool pool(1);
    for (int i = 0; i < 5; ++i) {
      pool.submit(UniqueCallback([&, i] {
        std::lock_guard lock(order_mutex);
        order.push_back(i);
      }));
    }
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tavix
