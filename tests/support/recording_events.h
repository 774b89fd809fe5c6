/*
 * Turns each emitted payload into parsed JSON and appends it with its name in the order the calls
 * get the lock, so a test can emit from several threads and then compare a copied list.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/events.h"
#include "support/json_text.h"

namespace tavix::testing {

// Keeps every event it is sent, from any thread.
class RecordingEvents final : public EventSink {
 public:
  void emit(std::string_view event, const json::JsonText& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), parsed(payload));
  }
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events_;
};

}  // namespace tavix::testing
