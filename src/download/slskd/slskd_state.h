#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <string>

#include "lib/runtime/async_mutex.h"
#include "platform/child_process.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// The daemon in use: started here (with its process) or reached on another host (without).
struct SlskdRuntime {
  std::optional<platform::ChildProcess> process;
  std::string base_url;
  std::string api_key;
};

// The shared daemon state: one slot, empty or holding the daemon in use, changed only under
// its lock.
struct SlskdState {
  AsyncGuarded<std::optional<SlskdRuntime>> slot;
};

// A new state with an empty slot.
std::shared_ptr<SlskdState> new_slskd_state();

// Takes the daemon out of the slot and, when it runs on this machine, kills it and waits until
// it has ended, holding the lock throughout. Never fails; an empty slot returns at once.
asio::awaitable<void> stop_slskd_process(Runtime& runtime, SlskdState& state);

}  // namespace tavix::slskd
