#include "shell/loopback/event_stream_queue.h"

namespace tavix::shell {

void EventStreamQueue::push(std::string event) {
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
  ++pushed_;
  arrived_.notify_all();
}

std::deque<std::string> EventStreamQueue::take(std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, idle, [this] { return !events_.empty() || stopping_.load(); });
  std::deque<std::string> batch;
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
  drained_.wait_for(lock, limit, [&] { return sent_ >= target || stopping_.load(); });
}

std::string event_stream_messages(const std::deque<std::string>& events) {
  std::size_t size = 0;
  for (const std::string& event : events) size += event.size() + 8;
  std::string messages;
  messages.reserve(size);
  for (const std::string& event : events) {
    messages += "data: ";
    messages += event;
    messages += "\n\n";
  }
  return messages;
}

}  // namespace tavix::shell
