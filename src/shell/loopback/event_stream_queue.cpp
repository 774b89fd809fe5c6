/*
 * Holds a page's events until its stream takes them in batches, then writes each batch as
 * event-stream text. push and reply_follows come from other threads and wake the stream's thread,
 * which sleeps in take. All three counters share one numbering under the mutex, so a reply can
 * name the last event that has to reach the page before it.
 */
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
                      [this] { return hurried_ > taken_ || stopping_.load(); });
  last_batch_ = std::chrono::steady_clock::now();
  batch.swap(events_);
  taken_ += batch.size();
  return batch;
}

std::uint64_t EventStreamQueue::taken() const {
  std::lock_guard lock(mutex_);
  return taken_;
}

std::uint64_t EventStreamQueue::reply_follows() {
  std::lock_guard lock(mutex_);
  // With 10 pushed and 7 taken, hurried_ becomes 10, which ends the spacing wait in take. That
  // batch brings taken_ to 10 as well, so spacing applies again afterwards.
  if (pushed_ > taken_) {
    hurried_ = pushed_;
    arrived_.notify_all();
  }
  return pushed_;
}

std::string event_stream_messages(const std::deque<StreamEvent>& events, std::size_t per_message,
                                  std::optional<std::uint64_t> index_before) {
  std::size_t size = 0;
  for (const StreamEvent& event : events) size += event.payload.size() + 1;
  std::string messages;
  messages.reserve(size + (events.size() / per_message + 1) * 96);
  std::size_t in_message = 0;
  std::uint64_t index = index_before.value_or(0);
  const StreamEvent* previous = nullptr;
  auto end_message = [&] {
    messages += "]]]\n";
    if (index_before) messages.append("id: ").append(std::to_string(index)).append("\n");
    messages += "\n";
    in_message = 0;
  };
  for (const StreamEvent& event : events) {
    // The in_message test comes first because previous is null before the first event. Payloads 1
    // and 2 for target A, then 3 for B, give `[[A,[1,2]],[B,[3]]]`.
    const bool same_group = in_message > 0 && event.target == previous->target;
    if (in_message == 0) {
      messages += "data: [";
    } else {
      messages += same_group ? "," : "]],";
    }
    if (!same_group) messages.append("[").append(event.target).append(",[");
    messages += event.payload;
    previous = &event;
    ++index;
    if (++in_message == per_message) end_message();
  }
  if (in_message > 0) end_message();
  return messages;
}

}  // namespace tavix::shell
