#include "shell/loopback/event_stream_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tavix::shell {
namespace {

using std::chrono::milliseconds;
using Events = std::deque<std::string>;

TEST(EventStreamQueueTest, ABatchLeavesAsArraysOfAtMostSoManyEventsInOrder) {
  const struct {
    Events events;
    std::size_t per_message;
    std::string messages;
  } cases[] = {
      {{"{\"id\":1}"}, 500, "data: [{\"id\":1}]\n\n"},
      {{"1", "2", "3"}, 500, "data: [1,2,3]\n\n"},
      {{"1", "2", "3"}, 3, "data: [1,2,3]\n\n"},
      {{"1", "2", "3", "4", "5"}, 2, "data: [1,2]\n\ndata: [3,4]\n\ndata: [5]\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_stream_messages(c.events, c.per_message), c.messages) << c.per_message;
  }
}

TEST(EventStreamQueueTest, AWaitingReplyHasTheQueuedEventsSentAtOnce) {
  std::atomic<bool> stopping = false;
  // Far longer than the test may take: only the waiting reply can end the spacing early.
  EventStreamQueue queue(stopping, milliseconds(60000));
  queue.push("a");
  queue.push("b");
  EXPECT_EQ(queue.take(milliseconds(0)), (Events{"a", "b"})) << "the first batch leaves at once";
  queue.sent(2);
  queue.push("c");
  queue.push("d");
  auto stream = std::async(std::launch::async, [&] {
    Events batch = queue.take(milliseconds(1000));
    queue.sent(batch.size());
    return batch;
  });
  queue.wait_until_sent(milliseconds(5000));
  const bool sent_in_time = stream.wait_for(milliseconds(1000)) == std::future_status::ready;
  if (!sent_in_time) {
    stopping = true;
    queue.push("wake");
  }
  ASSERT_TRUE(sent_in_time) << "the reply waited for the spacing";
  EXPECT_EQ(stream.get(), (Events{"c", "d"}));
  queue.wait_until_sent(milliseconds(60000));  // nothing left: returns at once
}

}  // namespace
}  // namespace tavix::shell
