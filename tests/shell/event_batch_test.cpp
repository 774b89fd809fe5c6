/*
 * Gathers script calls for pages and checks how they leave as a few joined scripts. add returns
 * true when the batch was empty, which tells the caller to arrange one flush; take then empties
 * the batch for all pages and returns the calls of the page it is given.
 */
#include "shell/bridge/event_batch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tavix::shell {
namespace {

TEST(EventBatchTest, ABurstComesInScriptsOfAtMostSoManyEventsInOrderAndAsksForOneFlush) {
  using Scripts = std::vector<std::string>;
  EventBatch batch;
  EXPECT_TRUE(batch.add("p1", "a(1)"));
  EXPECT_FALSE(batch.add("p1", "a(2)"));
  // False for another page too: the flush is asked for once per batch, not per page.
  EXPECT_FALSE(batch.add("gone", "b(1)"));
  EXPECT_FALSE(batch.add("p1", "a(3)"));
  EXPECT_EQ(batch.take("p1", 10), (Scripts{"a(1);a(2);a(3);"}));
  EXPECT_EQ(batch.take("p1", 10), Scripts{});
  EXPECT_TRUE(batch.add("p1", "a(4)")) << "an emptied batch needs a new flush";
  for (int i = 5; i <= 8; ++i) batch.add(i == 6 ? "gone" : "p1", "a(" + std::to_string(i) + ")");
  // The call for "gone" is dropped and does not count towards the limit of 2, so a(7) and a(8)
  // still share a script.
  EXPECT_EQ(batch.take("p1", 2), (Scripts{"a(4);a(5);", "a(7);a(8);"}));
}

TEST(EventBatchTest, EventsFromManyThreadsAllArriveEachThreadInItsOrder) {
  EventBatch batch;
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&batch, t] {
      for (int i = 0; i < 500; ++i) batch.add("p", std::to_string(t) + ":" + std::to_string(i));
    });
  }
  for (auto& sender : senders) sender.join();
  std::string script;
  for (const std::string& part : batch.take("p", 300)) script += part;
  std::vector<int> next(4, 0);
  std::size_t start = 0;
  while (start < script.size()) {
    const std::size_t end = script.find(';', start);
    const std::string item = script.substr(start, end - start);
    const int thread = item[0] - '0';
    // An item such as "2:137" is sender 2's call 137. Calls of different senders may mix, but a
    // gap, a repeat or a swap within one sender breaks its count.
    EXPECT_EQ(std::stoi(item.substr(2)), next[thread]++);
    start = end + 1;
  }
  EXPECT_EQ(next, (std::vector<int>{500, 500, 500, 500}));
}

}  // namespace
}  // namespace tavix::shell
