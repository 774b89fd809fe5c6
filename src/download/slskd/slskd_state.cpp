/*
 * Keeps the one daemon in use and hands out connections to it. Callers copy a SlskdConnection out
 * under the slot's lock and then send requests without that lock. The client, the start mutex and
 * the process watch are shared pointers, so the copies work on the same objects as the slot.
 * Stopping empties the slot first and ends the process afterwards.
 */
#include "download/slskd/slskd_state.h"

#include "download/slskd/daemon_record.h"
#include "lib/runtime/runtime.h"

namespace tavix::slskd {

std::shared_ptr<SlskdState> new_slskd_state() { return std::make_shared<SlskdState>(); }

net::HttpRequest SlskdConnection::request(net::HttpMethod method, std::string_view path,
                                          std::chrono::milliseconds timeout) const {
  net::HttpRequest request;
  request.method = method;
  // The path is appended as it is, so it must begin with a slash.
  request.url = base_url + std::string(path);
  // libcurl leaves out a header whose value is empty unless it is written "Name;".
  request.headers.push_back(api_key.empty() ? std::string("X-API-Key;") : "X-API-Key: " + api_key);
  request.timeout = timeout;
  // A caller may raise this limit on the returned request, as the search does for its responses.
  request.body_limit = kDaemonReplyLimit;
  return request;
}

asio::awaitable<Result<net::HttpReply>> SlskdConnection::send(
    Runtime& runtime, const net::HttpRequest& request) const {
  co_return co_await http_client->send(runtime, request);
}

SlskdConnection connection_of(const SlskdRuntime& runtime) {
  return SlskdConnection{
      runtime.base_url,         runtime.api_key,
      runtime.http_client,      runtime.downloads_dir,
      runtime.operation_starts, runtime.process ? runtime.process->watch() : nullptr,
      runtime.transfer_records};
}

bool has_daemon_ended(const SlskdRuntime& runtime) {
  // False without a process, so a daemon on another host never counts as ended.
  return runtime.process && runtime.process->has_ended();
}

asio::awaitable<Result<SlskdConnection>> current_slskd_connection(SlskdState& state) {
  auto slot = co_await state.slot.lock();
  if (!slot->has_value()) co_return make_error("O slskd ainda não foi conectado.");
  co_return connection_of(**slot);
}

asio::awaitable<void> stop_slskd_process(Runtime& runtime, SlskdState& state) {
  auto slot = co_await state.slot.lock();
  // The slot is empty from here on, whatever becomes of the kill below.
  std::optional<SlskdRuntime> taken = std::exchange(*slot, std::nullopt);
  if (!taken || !taken->process) co_return;
  platform::ChildProcess process = std::move(*taken->process);
  const std::filesystem::path record = std::move(taken->daemon_record);
  taken.reset();
  const auto pid = process.pid();
  // When the kill fails there is no wait, and the daemon record stays on disk.
  if (!process.kill()) co_return;
  // The wait blocks, so it runs on the blocking pool while this task keeps the lock.
  co_await run_blocking(runtime, [&process, &record, pid] {
    (void)process.wait();
    // Runs after the wait, so the record is there for as long as the process may still be running.
    // The references stay valid because the awaiting coroutine keeps the process and the path in
    // its frame.
    if (!record.empty()) forget_daemon_record(record, pid);
  });
}

}  // namespace tavix::slskd
