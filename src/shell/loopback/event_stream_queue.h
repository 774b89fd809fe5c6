#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace tavix::shell {

// The events waiting for one page's event stream, each as its JSON text. A command's reply
// waits until what was sent before it has gone out, so the page never sees a reply ahead of
// the progress that preceded it (the stream and the reply travel on separate connections).
class EventStreamQueue {
 public:
  explicit EventStreamQueue(const std::atomic<bool>& stopping) : stopping_(stopping) {}

  void push(std::string event);

  // Everything queued, waiting up to `idle` for a first event (empty when none came).
  std::deque<std::string> take(std::chrono::milliseconds idle);

  // The stream wrote `count` events out.
  void sent(std::size_t count);

  // Waits, at most `limit`, until every event pushed so far has been sent.
  void wait_until_sent(std::chrono::milliseconds limit);

 private:
  const std::atomic<bool>& stopping_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::condition_variable drained_;
  std::deque<std::string> events_;
  std::uint64_t pushed_ = 0;
  std::uint64_t sent_ = 0;
};

// The event-stream messages of a batch, one per event.
std::string event_stream_messages(const std::deque<std::string>& events);

}  // namespace tavix::shell
