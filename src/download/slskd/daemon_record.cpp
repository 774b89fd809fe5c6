/*
 * Keeps a small JSON file that names a started daemon by pid and start time, so that a later run
 * can end it. record_daemon writes the pair, stop_recorded_daemon acts on it and removes the file,
 * and forget_daemon_record removes it for a given pid. Both readers go through read_record, which
 * treats a malformed file as no record.
 */
#include "download/slskd/daemon_record.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "lib/durable_files.h"
#include "lib/file_io.h"
#include "lib/json/json_writer.h"
#include "platform/process_identity.h"

namespace tavix::slskd {

namespace {

using std::chrono::system_clock;

struct RecordedProcess {
  platform::ProcessId pid = 0;
  system_clock::time_point started_at;
};

std::optional<RecordedProcess> read_record(const std::filesystem::path& record) {
  auto text = read_bounded_text_file(record, 4096);
  if (!text) return std::nullopt;
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  const auto pid = value.find("pid");
  const auto started = value.find("started_at_ms");
  if (pid == value.end() || !pid->is_number_integer() || started == value.end() ||
      !started->is_number_integer()) {
    return std::nullopt;
  }
  const auto pid_value = pid->get<std::int64_t>();
  // The pid must be above zero and fit 32 bits. An unsigned literal past the signed 64-bit range
  // turns negative in the conversion and falls to the first test.
  if (pid_value <= 0 || pid_value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return RecordedProcess{
      pid_value, system_clock::time_point(std::chrono::milliseconds(started->get<std::int64_t>()))};
}

}  // namespace

Status record_daemon(const std::filesystem::path& record, platform::ProcessId pid) {
  // The start time is asked of the system and not taken from the clock, because is_same_process
  // later compares it with that of a running process.
  const auto started_at = platform::process_started_at(pid);
  if (!started_at) return make_error("o processo " + std::to_string(pid) + " não está rodando");
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(started_at->time_since_epoch());
  json::JsonWriter value;
  value.begin_object().key("pid").number(static_cast<std::int64_t>(pid));
  value.key("started_at_ms").number(static_cast<std::int64_t>(milliseconds.count()));
  return replace_file_atomically(record, value.end_object().take().take());
}

void stop_recorded_daemon(const std::filesystem::path& record, std::chrono::milliseconds limit) {
  if (const auto recorded = read_record(record);
      recorded && platform::is_same_process(recorded->pid, recorded->started_at)) {
    (void)platform::kill_process(recorded->pid);
    // Not our child: its end is seen only in the process table.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Each pass asks for pid and start time together, so a pid handed to another process ends the
    // wait as well. The steady clock keeps the limit true when the system time is changed.
    while (platform::is_same_process(recorded->pid, recorded->started_at) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::error_code ignored;
  std::filesystem::remove(record, ignored);
}

void forget_daemon_record(const std::filesystem::path& record, platform::ProcessId pid) {
  const auto recorded = read_record(record);
  // A record for another pid belongs to another daemon and must stay.
  if (!recorded || recorded->pid != pid) return;
  std::error_code ignored;
  std::filesystem::remove(record, ignored);
}

}  // namespace tavix::slskd
