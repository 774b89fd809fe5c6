#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "download/slskd/daemon_client.h"
#include "lib/runtime/async_mutex.h"
#include "net/http_client.h"
#include "platform/child_process.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// The daemon in use: started here (with its process) or reached on another host (without).
struct SlskdRuntime {
  std::optional<platform::ChildProcess> process;
  std::string base_url;  // "http://{host}:{port}"; REST paths are appended to it
  std::string api_key;   // empty for a daemon on another host
  std::shared_ptr<DaemonClient> http_client = std::make_shared<DaemonClient>();
  // Where the daemon puts finished downloads; none for a daemon on another host, whose files
  // are not on this machine.
  std::optional<std::filesystem::path> downloads_dir{};
  // Serialises search starts and enqueues: the daemon answers a second concurrent one 429.
  std::shared_ptr<AsyncMutex> operation_starts = std::make_shared<AsyncMutex>();
  // Where the daemon started here is recorded (see daemon_record.h); empty: nowhere.
  std::filesystem::path daemon_record{};
  // Where the transfers asked of the daemon started here are recorded (transfer_record.h);
  // none for a daemon on another host.
  std::optional<std::filesystem::path> transfer_records{};
};

// Whether the runtime holds a daemon started here that has ended since.
bool has_daemon_ended(const SlskdRuntime& runtime);

// The most bytes read of a reply's body: of any request to the daemon (its state, a search, a
// user's transfers), and of a search's responses, which can list thousands of files each. A
// longer reply is cut off while it arrives, so a daemon cannot make this program hold it.
inline constexpr std::size_t kDaemonReplyLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kSearchResponsesReplyLimit = 32 * 1024 * 1024;

// What one caller needs to talk to the daemon that was in use when it was taken; it stays
// usable after the slot has been emptied or refilled.
struct SlskdConnection {
  std::string base_url;
  std::string api_key;
  std::shared_ptr<DaemonClient> http_client;
  std::optional<std::filesystem::path> downloads_dir{};
  std::shared_ptr<AsyncMutex> operation_starts = std::make_shared<AsyncMutex>();
  // The watch of a daemon started here, which tells when it ends; none for another host's.
  std::shared_ptr<const platform::ChildWatch> daemon_process{};
  std::optional<std::filesystem::path> transfer_records{};

  // A request to `path` ("/api/v0/...") carrying the "X-API-Key" header, bounded by `timeout`,
  // whose reply body may hold up to kDaemonReplyLimit bytes.
  net::HttpRequest request(net::HttpMethod method, std::string_view path,
                           std::chrono::milliseconds timeout) const;
  // Sends `request` (which must live until the outcome is there) with the shared client.
  asio::awaitable<Result<net::HttpReply>> send(Runtime& runtime,
                                               const net::HttpRequest& request) const;
};

// The shared daemon state: one slot, empty or holding the daemon in use, changed only under
// its lock.
struct SlskdState {
  AsyncGuarded<std::optional<SlskdRuntime>> slot;
};

// A new state with an empty slot.
std::shared_ptr<SlskdState> new_slskd_state();

// A copy of the daemon in use, taken under the lock. Error: "O slskd ainda não foi conectado."
asio::awaitable<Result<SlskdConnection>> current_slskd_connection(SlskdState& state);

// The connection of a runtime that the caller holds.
SlskdConnection connection_of(const SlskdRuntime& runtime);

// Takes the daemon out of the slot and, when it runs on this machine, kills it and waits until
// it has ended, holding the lock throughout. Never fails; an empty slot returns at once.
asio::awaitable<void> stop_slskd_process(Runtime& runtime, SlskdState& state);

}  // namespace tavix::slskd
