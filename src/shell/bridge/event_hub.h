#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lib/events.h"

namespace tavix::shell {

// The listeners of every page, and the delivery of events to them. Events may be sent from any
// thread; each page's delivery function decides how its event reaches the page.
class EventHub final : public EventSink {
 public:
  // Hands one event to a page: the page's callback id, the event, the listener id, the payload.
  using Delivery = std::function<void(std::uint64_t handler, const std::string& event,
                                      std::uint64_t event_id, const json::JsonText&)>;

  // A page joins (or rejoins, dropping its old listeners).
  void open_page(const std::string& page, Delivery delivery);
  // A page goes away with its listeners.
  void close_page(const std::string& page);

  // Adds a listener of `event` for the page; returns its id.
  std::uint64_t listen(const std::string& page, const std::string& event, std::uint64_t handler);
  // Removes a listener; an unknown one is no failure.
  void unlisten(const std::string& page, const std::string& event, std::uint64_t event_id);

  // Sends to every listener of `event` on every page; a failed delivery is dropped.
  void emit(std::string_view event, const json::JsonText& payload) override;

 private:
  struct Listener {
    std::string event;
    std::uint64_t id;
    std::uint64_t handler;
  };
  struct Page {
    Delivery delivery;
    std::vector<Listener> listeners;
  };

  // Guards the pages, their listeners and the id counter.
  std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tavix::shell
