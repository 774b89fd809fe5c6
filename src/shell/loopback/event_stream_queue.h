#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge/reply_policy.h"

namespace tavix::shell {

// One event for a page's stream: whom it is for, as the JSON values `handler,"name",id`, and
// its payload as JSON text.
struct StreamEvent {
  std::string target;
  std::string payload;
  bool operator==(const StreamEvent&) const = default;
};

// The events waiting for one page's event stream. Events are counted from 1 in the order they
// are pushed: the stream and a command's reply travel on separate connections, so each carries
// an index and the page delivers a reply only after every event up to the reply's index.
class EventStreamQueue {
 public:
  // A burst leaves in batches `spacing` apart, so the page gets one message per batch.
  explicit EventStreamQueue(const std::atomic<bool>& stopping,
                            std::chrono::milliseconds spacing = std::chrono::milliseconds(16))
      : stopping_(stopping), spacing_(spacing) {}

  void push(StreamEvent event);

  // Everything queued, waiting up to `idle` for a first event (empty when none came). A batch
  // is taken no sooner than `spacing` after the one before, unless a reply follows its events.
  std::deque<StreamEvent> take(std::chrono::milliseconds idle);
  // How many events have been taken: the index of the last one.
  std::uint64_t taken() const;

  // A reply is about to leave: returns the index of the last event pushed before it. The events
  // up to there leave at once, without waiting for the spacing, so the reply is not held up.
  std::uint64_t reply_follows();

 private:
  const std::atomic<bool>& stopping_;
  const std::chrono::milliseconds spacing_;
  // Guards the queue, the counters and the time of the last batch.
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<StreamEvent> events_;
  std::uint64_t pushed_ = 0;
  std::uint64_t taken_ = 0;
  // The index up to which a reply waits for the events: until taken, no spacing.
  std::uint64_t hurried_ = 0;
  std::chrono::steady_clock::time_point last_batch_{};
};

// The event-stream messages of a batch, with at most `per_message` events each, in order. A
// message is a JSON array of groups `[handler,"name",id,[payload,...]]`, one for each run of
// events with the same target: a burst's events all have one, and writing it once per event
// would make up most of what the page reads. The page handles each message as one task, so a
// burst still leaves it room to draw. Given `index_before` (the index of the event before the
// batch), each message also carries, as its id, the index of its last event.
std::string event_stream_messages(const std::deque<StreamEvent>& events,
                                  std::size_t per_message = reply_policy::kEventsPerPageTask,
                                  std::optional<std::uint64_t> index_before = std::nullopt);

}  // namespace tavix::shell
