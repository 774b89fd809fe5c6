#pragma once

#include <string_view>

#include "lib/json/json_writer.h"

namespace tavix {

// Where named events go: every window of the page, or the command-line runner's output.
// Sending may happen from any thread; a failed send is dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const json::JsonText& payload) = 0;
};

}  // namespace tavix
