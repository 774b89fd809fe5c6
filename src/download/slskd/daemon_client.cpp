/*
 * Sends requests to the daemon from blocking threads and reuses HTTP handles between them. A send
 * takes an idle handle or makes a new one, uses it alone and puts it back; the mutex covers just
 * the list operations, not the transfer.
 */
#include "download/slskd/daemon_client.h"

#include "lib/runtime/runtime.h"

namespace tavix::slskd {

namespace {
// More idle handles than this are dropped: the daemon's callers rarely exceed a few at once.
constexpr std::size_t kMaxIdleHandles = 8;
}  // namespace

std::unique_ptr<net::HttpClient> DaemonClient::take_idle() {
  std::lock_guard lock(mutex_);
  if (idle_.empty()) return std::make_unique<net::HttpClient>();
  auto client = std::move(idle_.back());
  idle_.pop_back();
  return client;
}

void DaemonClient::give_back(std::unique_ptr<net::HttpClient> client) {
  std::lock_guard lock(mutex_);
  // Past the limit the handle is destroyed with the parameter.
  if (idle_.size() < kMaxIdleHandles) idle_.push_back(std::move(client));
}

asio::awaitable<Result<net::HttpReply>> DaemonClient::send(Runtime& runtime,
                                                           const net::HttpRequest& request) {
  // Both captures are borrowed, so the client and the request must outlive the await.
  auto work = [this, &request] {
    auto client = take_idle();
    auto reply = client->send(request);
    give_back(std::move(client));
    return reply;
  };
  co_return co_await run_blocking(runtime, std::move(work));
}

}  // namespace tavix::slskd
