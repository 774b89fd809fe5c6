/*
 * Keeps each page's listeners and fans events out to them. One mutex covers all state, but
 * deliveries run after it is released, from copies made under it.
 */
#include "shell/bridge/event_hub.h"

#include <algorithm>

namespace tavix::shell {

void EventHub::open_page(const std::string& page, Delivery delivery) {
  std::lock_guard lock(mutex_);
  pages_[page] = Page{std::move(delivery), {}};
}

void EventHub::close_page(const std::string& page) {
  std::lock_guard lock(mutex_);
  pages_.erase(page);
}

std::uint64_t EventHub::listen(const std::string& page, const std::string& event,
                               std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  // One counter serves all pages, so ids are not reused when a page reopens. A page that is not
  // open still gets an id, but no listener is stored.
  const std::uint64_t id = next_id_++;
  auto found = pages_.find(page);
  if (found != pages_.end()) found->second.listeners.push_back(Listener{event, id, handler});
  return id;
}

void EventHub::unlisten(const std::string& page, const std::string& event, std::uint64_t event_id) {
  std::lock_guard lock(mutex_);
  auto found = pages_.find(page);
  if (found == pages_.end()) return;
  std::erase_if(found->second.listeners, [&](const Listener& listener) {
    // Both must match: a correct id with another event's name removes nothing.
    return listener.id == event_id && listener.event == event;
  });
}

void EventHub::emit(std::string_view event, const json::JsonText& payload) {
  struct Send {
    Delivery delivery;
    std::uint64_t handler;
    std::uint64_t id;
  };
  // Because these are copies, a delivery may call back into the hub without deadlock, and a
  // listener removed meanwhile can still receive this event.
  std::vector<Send> sends;
  {
    // Copied out so that no delivery runs under the lock.
    std::lock_guard lock(mutex_);
    for (const auto& [name, page] : pages_) {
      for (const Listener& listener : page.listeners) {
        if (listener.event == event)
          sends.push_back(Send{page.delivery, listener.handler, listener.id});
      }
    }
  }
  const std::string event_name(event);
  for (const Send& send : sends) send.delivery(send.handler, event_name, send.id, payload);
}

}  // namespace tavix::shell
