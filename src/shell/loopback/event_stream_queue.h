#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace tavix::shell {

// One event for a page's stream: whom it is for, as the JSON values `handler,"name",id`, and
// its payload as JSON text.
struct StreamEvent {
  std::string target;
  std::string payload;
  bool operator==(const StreamEvent&) const = default;
};

// The events waiting for one page's event stream. A command's reply
// waits until what was sent before it has gone out, so the page never sees a reply ahead of
// the progress that preceded it (the stream and the reply travel on separate connections).
class EventStreamQueue {
 public:
  // A burst leaves in batches `spacing` apart, so the page gets one message per batch.
  explicit EventStreamQueue(const std::atomic<bool>& stopping,
                            std::chrono::milliseconds spacing = std::chrono::milliseconds(16))
      : stopping_(stopping), spacing_(spacing) {}

  void push(StreamEvent event);

  // Everything queued, waiting up to `idle` for a first event (empty when none came). A batch
  // is taken no sooner than `spacing` after the one before, unless a reply waits for it.
  std::deque<StreamEvent> take(std::chrono::milliseconds idle);

  // The stream wrote `count` events out.
  void sent(std::size_t count);

  // Waits, at most `limit`, until every event pushed so far has been sent; the stream sends
  // what is queued at once meanwhile.
  void wait_until_sent(std::chrono::milliseconds limit);

 private:
  const std::atomic<bool>& stopping_;
  const std::chrono::milliseconds spacing_;
  // Guards the queue, both counters, the waiting replies and the time of the last batch.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable drained_;
  std::deque<StreamEvent> events_;
  std::uint64_t pushed_ = 0;
  std::uint64_t sent_ = 0;
  int replies_waiting_ = 0;
  std::chrono::steady_clock::time_point last_batch_{};
};

// The event-stream messages of a batch, with at most `per_message` events each, in order. A
// message is a JSON array of groups `[handler,"name",id,[payload,...]]`, one for each run of
// events with the same target: a burst's events all have one, and writing it once per event
// would make up most of what the page reads. The page handles each message as one task, so a
// burst still leaves it room to draw.
std::string event_stream_messages(const std::deque<StreamEvent>& events,
                                  std::size_t per_message = 500);

}  // namespace tavix::shell
