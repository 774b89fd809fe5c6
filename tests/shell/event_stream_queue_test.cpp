/*
 * Covers both halves of the event stream: turning events into server-sent-event text, and deciding
 * when queued events may leave. Text is built by grouping neighbouring events of one target and
 * splitting after a set number of events. The queue spaces its batches out, but a reply ends the
 * spacing early and learns the index of the last event pushed before it, so that the two can be
 * put in order.
 */
#include "shell/loopback/event_stream_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tavix::shell {
namespace {

using std::chrono::milliseconds;
using Events = std::deque<StreamEvent>;

StreamEvent to(const char* target, const char* payload) { return {target, payload}; }

TEST(EventStreamQueueTest, ABatchLeavesAsGroupsOfOneTargetInMessagesOfAtMostSoManyEvents) {
  const StreamEvent a1 = to("1,\"a\",7", "{\"n\":1}");
  const StreamEvent a2 = to("1,\"a\",7", "2");
  const StreamEvent a3 = to("1,\"a\",7", "3");
  const StreamEvent b = to("2,\"b\",8", "null");
  // Only neighbours are grouped, since joining a2 and a3 across b would change their order. The
  // limit counts events, not groups: five events at 2 per message split as 2, 2 and 1.
  const struct {
    std::deque<StreamEvent> events;
    std::size_t per_message;
    std::string messages;
  } cases[] = {
      {{a1}, 500, "data: [[1,\"a\",7,[{\"n\":1}]]]\n\n"},
      {{a1, a2, a3}, 500, "data: [[1,\"a\",7,[{\"n\":1},2,3]]]\n\n"},
      {{a1, a2, a3}, 3, "data: [[1,\"a\",7,[{\"n\":1},2,3]]]\n\n"},
      {{a2, b, a3}, 500, "data: [[1,\"a\",7,[2]],[2,\"b\",8,[null]],[1,\"a\",7,[3]]]\n\n"},
      {{a1, a2, b, a3, a2},
       2,
       "data: [[1,\"a\",7,[{\"n\":1},2]]]\n\n"
       "data: [[2,\"b\",8,[null]],[1,\"a\",7,[3]]]\n\n"
       "data: [[1,\"a\",7,[2]]]\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_stream_messages(c.events, c.per_message), c.messages) << c.per_message;
  }
}

TEST(EventStreamQueueTest, EachMessageCarriesTheIndexOfItsLastEventBesideItsData) {
  const StreamEvent a = to("1,\"a\",7", "1");
  const StreamEvent b = to("2,\"b\",8", "2");
  const struct {
    std::deque<StreamEvent> events;
    std::size_t per_message;
    // The number of events sent before this batch. From 9, messages of 2, 2 and 1 events carry the
    // ids 11, 13 and 14.
    std::uint64_t index_before;
    std::string messages;
  } cases[] = {
      {{a}, 500, 0, "data: [[1,\"a\",7,[1]]]\nid: 1\n\n"},
      {{a, b, a}, 500, 41, "data: [[1,\"a\",7,[1]],[2,\"b\",8,[2]],[1,\"a\",7,[1]]]\nid: 44\n\n"},
      {{a, a, b, a, a},
       2,
       9,
       "data: [[1,\"a\",7,[1,1]]]\nid: 11\n\n"
       "data: [[2,\"b\",8,[2]],[1,\"a\",7,[1]]]\nid: 13\n\n"
       "data: [[1,\"a\",7,[1]]]\nid: 14\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_stream_messages(c.events, c.per_message, c.index_before), c.messages)
        << c.index_before;
  }
}

TEST(EventStreamQueueTest, AReplyHasTheQueuedEventsSentAtOnceAndFollowsTheirIndex) {
  std::atomic<bool> stopping = false;
  // Far longer than the test may take: only the reply can end the spacing early.
  EventStreamQueue queue(stopping, milliseconds(60000));
  EXPECT_EQ(queue.reply_follows(), 0u) << "no event before the first reply";
  queue.push(to("1", "a"));
  queue.push(to("1", "b"));
  EXPECT_EQ(queue.take(milliseconds(0)), (Events{to("1", "a"), to("1", "b")}))
      << "the first batch leaves at once";
  EXPECT_EQ(queue.taken(), 2u);
  queue.push(to("1", "c"));
  queue.push(to("1", "d"));
  // Runs on its own thread because it would otherwise sit in the spacing. Whether it starts before
  // or after the reply below, the events must come out at once.
  auto stream = std::async(std::launch::async, [&] { return queue.take(milliseconds(1000)); });
  EXPECT_EQ(queue.reply_follows(), 4u) << "the reply follows every event pushed before it";
  const bool sent_in_time = stream.wait_for(milliseconds(1000)) == std::future_status::ready;
  // Must come before the assertion that may leave the test: the future from std::async waits for
  // its thread when destroyed, so a take still in its spacing has to be woken first.
  if (!sent_in_time) {
    stopping = true;
    queue.push(to("1", "wake"));
  }
  ASSERT_TRUE(sent_in_time) << "the reply waited for the spacing";
  EXPECT_EQ(stream.get(), (Events{to("1", "c"), to("1", "d")}));
  EXPECT_EQ(queue.taken(), 4u);
  // Asking again with an empty queue does not raise the index, which counts events and not
  // replies.
  EXPECT_EQ(queue.reply_follows(), 4u) << "nothing queued since";
}

}  // namespace
}  // namespace tavix::shell
