#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tavix {

// Where named events go: every window of the page, or the command-line runner's output.
// Sending may happen from any thread; a failed send is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace tavix
