#pragma once

#include <cassert>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "lib/events.h"
#include "lib/json/json_writer.h"
#include "lib/runtime/runtime.h"
#include "lib/settings.h"

namespace tavix {

// The application handle that commands receive as `app`: the runtime, the settings file, the
// event sink and the shared state objects registered at start-up.
class App {
 public:
  App(Runtime& runtime, EventSink& events) : runtime_(runtime), events_(events) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Runtime& runtime() { return runtime_; }
  Settings& settings() { return settings_; }
  void emit(std::string_view event, const json::JsonText& payload) { events_.emit(event, payload); }

  // Registers the one shared object of type T; only during start-up, before any command runs.
  template <class T>
  void manage(std::shared_ptr<T> state) {
    [[maybe_unused]] bool inserted = states_.emplace(typeid(T), std::move(state)).second;
    assert(inserted && "a state type is registered once");
  }

  // The registered object of type T, shared with the caller.
  template <class T>
  std::shared_ptr<T> state() const {
    auto found = states_.find(typeid(T));
    assert(found != states_.end() && "state registered at start-up");
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  Runtime& runtime_;
  EventSink& events_;
  Settings settings_;
  // Written only during start-up, read-only afterwards.
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace tavix
