/*
 * Checks that stop_slskd_process empties the shared slot whether it holds nothing, a remote
 * daemon, a running process or an ended one, and that it waits its turn for the slot's lock. Tests
 * fill the slot with put(), call stop() and look at the slot again, each time through the lock on
 * the one SlskdState.
 */
#include "download/slskd/slskd_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lib/runtime/runtime.h"
#include "support/countdown.h"
#include "support/eventually.h"
#include "support/process_gone.h"
#include "support/test_program_roles.h"

namespace tavix::slskd {
namespace {

class StopSlskdTest : public ::testing::Test {
 protected:
  // No process stands for a remote daemon. The capturing lambda is fine here because block_on
  // finishes before the temporary closure is destroyed.
  void put(std::optional<platform::ChildProcess> process) {
    runtime_.block_on([&]() -> asio::awaitable<void> {
      auto slot = co_await state_->slot.lock();
      *slot = SlskdRuntime{std::move(process), "http://10.0.0.9:5030", ""};
    }());
  }
  bool slot_is_empty() {
    return runtime_.block_on([&]() -> asio::awaitable<bool> {
      // The guard is a temporary, so the lock is released as soon as the answer is known.
      co_return !(co_await state_->slot.lock())->has_value();
    }());
  }
  void stop() { runtime_.block_on(stop_slskd_process(runtime_, *state_)); }

  Runtime runtime_;
  std::shared_ptr<SlskdState> state_ = new_slskd_state();
};

TEST_F(StopSlskdTest, EmptySlotReturnsAtOnce) {
  stop();
  EXPECT_TRUE(slot_is_empty());
}

TEST_F(StopSlskdTest, RemoteDaemonIsDroppedWithoutEndingAnything) {
  put(std::nullopt);
  stop();
  EXPECT_TRUE(slot_is_empty());
}

TEST_F(StopSlskdTest, LocalDaemonIsKilledAndReaped) {
  auto process = testing::start_role(testing::kSleeperRole);
  ASSERT_TRUE(process.ok()) << process.error();
  // Read before the handle is moved into the slot, as the check after the stop needs it.
  const platform::ProcessId pid = process->pid();
  put(std::move(*process));
  stop();
  EXPECT_TRUE(slot_is_empty());
  EXPECT_TRUE(testing::process_gone(pid)) << "the process is gone, not left as a zombie";
}

TEST_F(StopSlskdTest, DaemonThatAlreadyExitedStillEmptiesTheSlot) {
  auto process = testing::start_role(testing::kEndsAtOnceRole);
  ASSERT_TRUE(process.ok()) << process.error();
  // The process must have ended before stop() runs, or this would repeat the test of a live one.
  ASSERT_TRUE(testing::eventually([&] { return process->has_ended(); }, std::chrono::seconds(30)));
  put(std::move(*process));
  stop();
  EXPECT_TRUE(slot_is_empty());
}

// Coroutine functions rather than capturing lambdas, whose captures would die with the
// temporary closure while the detached task still runs.
asio::awaitable<void> hold_slot(Runtime& runtime, SlskdState& state, testing::Countdown& locked,
                                testing::Countdown& release) {
  // The guard lives until the coroutine ends, so the lock stays held through the wait below.
  auto slot = co_await state.slot.lock();
  locked.count_down();
  // The countdown blocks its thread, so run_blocking takes it while this coroutine is suspended.
  co_await run_blocking(runtime, [&release] { release.wait(); });
}

asio::awaitable<void> stop_and_flag(Runtime& runtime, SlskdState& state,
                                    std::atomic<bool>& stopped) {
  co_await stop_slskd_process(runtime, state);
  stopped = true;
}

TEST_F(StopSlskdTest, StopWaitsForAHolderOfTheLock) {
  testing::Countdown locked(1);
  testing::Countdown release(1);
  runtime_.spawn_detached(hold_slot(runtime_, *state_, locked, release));
  // Without this the stop could take the lock first and finish, and the check below would fail.
  locked.wait();
  std::atomic<bool> stopped = false;
  runtime_.spawn_detached(stop_and_flag(runtime_, *state_, stopped));
  // Gives a stop that ignored the lock time to finish and be noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(stopped);
  release.count_down();
  // Polls for up to 200 times 10 ms, about two seconds.
  for (int i = 0; i < 200 && !stopped; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace tavix::slskd
