#include "shell/loopback/event_stream_queue.h"

namespace tavix::shell {

void EventStreamQueue::push(StreamEvent event) {
  std::lock_guard lock(mutex_);
  // The stream only waits for a first event: waking it for every event of a burst costs a
  // thread switch each.
  const bool first = events_.empty();
  events_.push_back(std::move(event));
  ++pushed_;
  if (first) arrived_.notify_all();
}

std::deque<StreamEvent> EventStreamQueue::take(std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, idle, [this] { return !events_.empty() || stopping_.load(); });
  std::deque<StreamEvent> batch;
  if (events_.empty()) return batch;
  // One message per event would cost the page one task each.
  arrived_.wait_until(lock, last_batch_ + spacing_,
                      [this] { return replies_waiting_ > 0 || stopping_.load(); });
  last_batch_ = std::chrono::steady_clock::now();
  batch.swap(events_);
  return batch;
}

void EventStreamQueue::sent(std::size_t count) {
  std::lock_guard lock(mutex_);
  sent_ += count;
  drained_.notify_all();
}

void EventStreamQueue::wait_until_sent(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = pushed_;
  if (sent_ >= target) return;
  ++replies_waiting_;
  arrived_.notify_all();
  drained_.wait_for(lock, limit, [&] { return sent_ >= target || stopping_.load(); });
  --replies_waiting_;
}

std::string event_stream_messages(const std::deque<StreamEvent>& events, std::size_t per_message) {
  std::size_t size = 0;
  for (const StreamEvent& event : events) size += event.payload.size() + 1;
  std::string messages;
  messages.reserve(size + (events.size() / per_message + 1) * 64);
  std::size_t in_message = 0;
  const StreamEvent* previous = nullptr;
  for (const StreamEvent& event : events) {
    const bool same_group = in_message > 0 && event.target == previous->target;
    if (in_message == 0) {
      messages += "data: [";
    } else {
      messages += same_group ? "," : "]],";
    }
    if (!same_group) messages.append("[").append(event.target).append(",[");
    messages += event.payload;
    previous = &event;
    if (++in_message == per_message) {
      messages += "]]]\n\n";
      in_message = 0;
    }
  }
  if (in_message > 0) messages += "]]]\n\n";
  return messages;
}

}  // namespace tavix::shell
