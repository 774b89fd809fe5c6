// Work done ahead on worker threads and taken in order: what the sync's crate compares and
// crate writes rely on to keep their results, events and failures in plan order.
#include "lib/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavix {
namespace {

// Uneven work, so that workers finish out of order.
void pause_for(std::size_t index) {
  std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 300));
}

class OrderedWorkTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(OrderedWorkTest, EveryResultOnceInIndexOrderWithTheWorkerNamed) {
  const std::size_t workers = GetParam();
  constexpr std::size_t kCount = 200;
  std::vector<std::atomic<int>> runs(kCount);
  std::atomic<bool> worker_in_range = true;
  OrderedWork<std::size_t> work(kCount, workers, [&](std::size_t index, std::size_t worker) {
    if (worker > workers) worker_in_range = false;
    ++runs[index];
    pause_for(index);
    return index * 3;
  });
  for (std::size_t index = 0; index < kCount; ++index) ASSERT_EQ(work.take(index), index * 3);
  work.stop();
  for (std::size_t index = 0; index < kCount; ++index) EXPECT_EQ(runs[index], 1) << index;
  EXPECT_TRUE(worker_in_range);
}

// After a stop nothing more is started, and what was made ahead can be found to be undone.
TEST_P(OrderedWorkTest, AStopStartsNothingMoreAndTellsWhatWasMadeAhead) {
  const std::size_t workers = GetParam();
  constexpr std::size_t kCount = 100;
  std::vector<std::atomic<int>> runs(kCount);
  OrderedWork<int> work(kCount, workers, [&](std::size_t index, std::size_t) {
    ++runs[index];
    pause_for(index);
    return static_cast<int>(index);
  });
  ASSERT_EQ(work.take(0), 0);
  ASSERT_EQ(work.take(1), 1);
  work.stop();
  std::vector<int> after_stop(kCount);
  for (std::size_t index = 0; index < kCount; ++index) after_stop[index] = runs[index];
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (std::size_t index = 2; index < kCount; ++index) {
    EXPECT_EQ(runs[index], after_stop[index]) << "started after the stop: " << index;
    EXPECT_EQ(work.prepared(index), runs[index] == 1) << index;
    if (work.prepared(index)) {
      EXPECT_EQ(work.peek(index), static_cast<int>(index));
    }
  }
  if (workers == 0) {
    EXPECT_FALSE(work.prepared(2));
  }
}

TEST_P(OrderedWorkTest, AnExceptionReachesTheOneWhoTakesThatResult) {
  OrderedWork<int> work(5, GetParam(), [](std::size_t index, std::size_t) {
    if (index == 2) throw std::runtime_error("third");
    return static_cast<int>(index);
  });
  EXPECT_EQ(work.take(0), 0);
  EXPECT_EQ(work.take(1), 1);
  EXPECT_THROW(work.take(2), std::runtime_error);
  EXPECT_EQ(work.take(3), 3);
  work.stop();
  EXPECT_FALSE(work.prepared(2));
}

INSTANTIATE_TEST_SUITE_P(Workers, OrderedWorkTest, ::testing::Values(0, 1, 4));

}  // namespace
}  // namespace tavix
