#include "download/slskd/soulseek_transfer.h"

#include <nlohmann/json.hpp>

#include "download/slskd/daemon_exchange.h"
#include "download/slskd/downloaded_file.h"
#include "download/slskd/json_values.h"
#include "download/slskd/path_segment.h"
#include "download/slskd/slskd_readiness.h"
#include "download/slskd/transfer_entry.h"
#include "download/slskd/transfer_record.h"
#include "download/slskd/transfer_state.h"
#include "lib/json/json_writer.h"
#include "lib/runtime/runtime.h"
#include "net/http_status.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix::slskd {

namespace {

namespace fs = std::filesystem;
using net::HttpMethod;
using Clock = std::chrono::steady_clock;

std::string transfers_path(const PeerFile& file) {
  return "/api/v0/transfers/downloads/" + encode_path_segment(file.username);
}

std::string enqueue_body(const PeerFile& file) {
  json::JsonWriter body;
  body.begin_array().begin_object();
  body.key("filename").string(file.filename).key("size").number(file.size);
  return body.end_object().end_array().take().take();
}

std::string refusal_text(const PeerFile& file, long status) {
  return "Soulseek recusou o download de '" + file.filename + "' de " + file.username + " (" +
         net::status_text(status) + ").";
}

// The enqueue; its result is the new transfer's id when the reply names it.
asio::awaitable<Result<std::optional<std::string>>> enqueue(Runtime& runtime,
                                                            const SlskdConnection& connection,
                                                            const PeerFile& file,
                                                            const SoulseekTimings& timings) {
  const net::HttpRequest request =
      daemon_request(connection, HttpMethod::kPost, transfers_path(file), enqueue_body(file),
                     timings.request_timeout);
  // The daemon refuses enqueues beyond the ones it is already taking in (429).
  AsyncLock starting = co_await connection.operation_starts->lock();
  auto reply = co_await connection.send(runtime, request);
  starting.unlock();
  if (!reply) co_return make_error("Falha ao enfileirar download no Soulseek: " + reply.error());
  if (!net::is_success_status(reply->status)) {
    co_return make_error(refusal_text(file, reply->status));
  }
  // 201 with the file under "failed" queued nothing.
  const nlohmann::json outcome = nlohmann::json::parse(reply->body, nullptr, false);
  if (enqueue_failed_for(outcome, file.filename)) {
    co_return make_error(refusal_text(file, reply->status));
  }
  co_return enqueued_transfer_id(outcome, file.filename);
}

// Polls until the transfer succeeds, fails or runs out of time.
asio::awaitable<Status> follow_transfer(Runtime& runtime, const SlskdConnection& connection,
                                        const PeerFile& file,
                                        const std::optional<std::string>& transfer_id,
                                        const SoulseekTimings& timings) {
  const auto deadline = Clock::now() + timings.transfer_timeout;
  while (true) {
    auto state = co_await fetch_transfer_state(runtime, connection, file, transfer_id,
                                               timings.request_timeout);
    if (!state) co_return std::move(state).take_error();
    switch (transfer_progress(*state)) {
      case TransferProgress::kSucceeded:
        co_return Status();
      case TransferProgress::kFailed:
        co_return make_error("Download de '" + file.filename + "' de " + file.username +
                             " falhou no Soulseek (" + **state + ").");
      case TransferProgress::kRunning:
        break;
    }
    if (Clock::now() >= deadline) {
      co_return make_error("Download de '" + file.filename + "' de " + file.username +
                           " não terminou a tempo no Soulseek.");
    }
    co_await pause_for(timings.transfer_poll_interval);
  }
}

// The file moved into `folder` under its own name: renamed, or copied and deleted when the two
// lie on different file systems. Blocking.
Result<fs::path> move_into(const fs::path& file, const fs::path& folder) {
  const fs::path target = folder / file.filename();
  std::error_code error;
  fs::rename(file, target, error);
  if (!error) return target;
  if (error != std::errc::cross_device_link) return make_error(platform::os_error_text(error));
  fs::copy_file(file, target, fs::copy_options::none, error);
  if (error) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return make_error(platform::os_error_text(error));
  }
  fs::remove(file, error);
  return target;
}

// Waits until the daemon has moved the finished file into its downloads folder, then moves it
// into the work folder.
asio::awaitable<Result<fs::path>> collect_delivered_file(
    Runtime& runtime, const fs::path& downloads_dir, const PeerFile& file,
    std::chrono::system_clock::time_point since, const fs::path& work_folder,
    const SoulseekTimings& timings) {
  const std::optional<fs::path> folder = delivery_folder(downloads_dir, file.filename);
  const fs::path searched = folder.value_or(downloads_dir);
  const auto deadline = Clock::now() + timings.delivery_wait;
  std::optional<fs::path> found;
  while (folder) {
    const auto look = [&] {
      return find_downloaded_file(*folder, file.filename, since, file.size);
    };
    found = co_await run_blocking(runtime, look);
    if (found || Clock::now() >= deadline) break;
    co_await pause_for(timings.short_poll);
  }
  if (!found) {
    co_return make_error("O Soulseek reportou o download de '" + file.filename +
                         "' como concluído, mas o arquivo não foi encontrado em " +
                         platform::path_to_utf8(searched) + ".");
  }
  const auto move = [&] {
    auto moved = move_into(*found, work_folder);
    // The folder the daemon made for this file goes too, once nothing else is in it.
    std::error_code ignored;
    if (moved && *folder != downloads_dir) fs::remove(*folder, ignored);
    return moved;
  };
  co_return co_await run_blocking(runtime, move);
}

// Follows the accepted transfer to its end and takes the delivered file into `work_folder`.
asio::awaitable<Result<fs::path>> receive_transfer(
    Runtime& runtime, const SlskdConnection& connection, const PeerFile& file,
    const std::optional<std::string>& transfer_id, std::chrono::system_clock::time_point since,
    const fs::path& work_folder, const SoulseekTimings& timings) {
  auto finished = co_await follow_transfer(runtime, connection, file, transfer_id, timings);
  if (!finished) co_return std::move(finished).take_error();
  co_return co_await collect_delivered_file(runtime, *connection.downloads_dir, file, since,
                                            work_folder, timings);
}

// The id of the file's transfer in the user's transfer list, for an enqueue reply that named
// none.
asio::awaitable<std::optional<std::string>> listed_transfer_id(Runtime& runtime,
                                                               const SlskdConnection& connection,
                                                               const PeerFile& file,
                                                               const SoulseekTimings& timings) {
  const net::HttpRequest request = daemon_request(
      connection, HttpMethod::kGet, transfers_path(file), std::nullopt, timings.request_timeout);
  auto reply = co_await connection.send(runtime, request);
  if (!reply || !net::is_success_status(reply->status)) co_return std::nullopt;
  auto transfers = daemon_json(request, *reply);
  if (!transfers) co_return std::nullopt;
  const nlohmann::json* entry = find_transfer_entry(*transfers, file.filename);
  if (entry == nullptr) co_return std::nullopt;
  co_return text_member(*entry, "id");
}

// A transfer given up on: the daemon would still finish it and leave the file in its downloads
// folder for good, so it is cancelled and forgotten there, and whatever it already delivered is
// deleted. Best effort.
asio::awaitable<void> abandon_transfer(Runtime& runtime, const SlskdConnection& connection,
                                       const PeerFile& file, std::optional<std::string> transfer_id,
                                       std::chrono::system_clock::time_point since,
                                       const SoulseekTimings& timings) {
  if (!transfer_id) transfer_id = co_await listed_transfer_id(runtime, connection, file, timings);
  if (transfer_id) {
    const std::string path =
        transfers_path(file) + "/" + encode_path_segment(*transfer_id) + "?remove=true";
    const net::HttpRequest request = daemon_request(connection, HttpMethod::kDelete, path,
                                                    std::nullopt, timings.request_timeout);
    const auto ignored = co_await connection.send(runtime, request);
  }
  const auto sweep = [&] {
    remove_delivered_files(*connection.downloads_dir, file.filename, since, file.size);
  };
  co_await run_blocking(runtime, sweep);
}

}  // namespace

asio::awaitable<Result<std::optional<std::string>>> fetch_transfer_state(
    Runtime& runtime, const SlskdConnection& connection, const PeerFile& file,
    const std::optional<std::string>& transfer_id, std::chrono::milliseconds timeout) {
  const net::HttpRequest request =
      daemon_request(connection, HttpMethod::kGet, transfers_path(file), std::nullopt, timeout);
  auto reply = co_await connection.send(runtime, request);
  if (!reply) {
    co_return make_error("Falha ao consultar transferência no Soulseek: " + reply.error());
  }
  // The daemon answers 404 with an empty body until it lists a transfer of the user.
  if (reply->status == 404) co_return std::optional<std::string>();
  auto transfers = daemon_json(request, *reply);
  if (!transfers) co_return std::move(transfers).take_error();
  const nlohmann::json* entry =
      transfer_id ? find_transfer_entry_by_id(*transfers, file.filename, *transfer_id)
                  : find_transfer_entry(*transfers, file.filename);
  if (entry == nullptr) co_return std::optional<std::string>();
  co_return transfer_entry_state(*entry);
}

asio::awaitable<Result<fs::path>> download_from_peer(Runtime& runtime, SlskdState& state,
                                                     const PeerFile& file,
                                                     const fs::path& work_folder,
                                                     const SoulseekTimings& timings) {
  auto connection = co_await current_slskd_connection(state);
  if (!connection) co_return std::move(connection).take_error();
  if (!connection->downloads_dir) {
    co_return make_error("O slskd roda em outra máquina: o arquivo baixado não fica aqui.");
  }
  // Recorded before the enqueue, so that a close at any point after it leaves a record; kept
  // after a failure, since the daemon may leave the partial file of a cut-off transfer.
  std::optional<fs::path> record;
  if (connection->transfer_records) {
    const auto write = [&] { return record_transfer(*connection->transfer_records, file); };
    if (auto written = co_await run_blocking(runtime, write)) record = std::move(*written);
  }
  // Taken before the enqueue: a file modified earlier cannot be this transfer's.
  const auto since = std::chrono::system_clock::now();
  auto enqueued = co_await enqueue(runtime, *connection, file, timings);
  if (!enqueued) co_return std::move(enqueued).take_error();
  auto received =
      co_await receive_transfer(runtime, *connection, file, *enqueued, since, work_folder, timings);
  if (!received) {
    co_await abandon_transfer(runtime, *connection, file, *enqueued, since, timings);
  } else if (record) {
    // The daemon moved the finished file out of its incomplete folder.
    co_await run_blocking(runtime, [&record] { forget_transfer(*record); });
  }
  co_return received;
}

}  // namespace tavix::slskd
