/*
 * Tells when a process started and kills processes by id. The start time comes from /proc as ticks
 * after boot and is added to the boot time, so it has to be combined from two files.
 */
#include "platform/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/os_error.h"

namespace tavix::platform {
namespace {

std::optional<long long> boot_time_seconds() {
  std::ifstream stat("/proc/stat");
  std::string key;
  while (stat >> key) {
    if (key == "btime") {
      long long seconds = 0;
      if (stat >> seconds) return seconds;
      return std::nullopt;
    }
    // The rest of the line is skipped, so `key` is always the first word of a line.
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

}  // namespace

ProcessId current_process_id() { return ::getpid(); }

std::optional<std::chrono::system_clock::time_point> process_started_at(ProcessId pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name in parentheses may hold blanks and parentheses: fields follow the last ')'.
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  fields >> state;
  // A zombie or dead process counts as gone, although its entry in /proc remains until it is
  // reaped.
  if (state.empty() || state == "Z" || state == "X") return std::nullopt;
  // Field 22 is the start time in clock ticks after boot; `state` was field 3.
  std::string skipped;
  // Skips fields 4 to 21, 18 in all, so that the next read takes field 22.
  for (int field = 4; field < 22; ++field) fields >> skipped;
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  const auto boot = boot_time_seconds();
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (!boot || ticks_per_second <= 0) return std::nullopt;
  // At 100 ticks per second, 12345 ticks give 123450 ms, or 123.45 s after boot. The boot time
  // itself has whole seconds only.
  const auto after_boot = std::chrono::milliseconds(ticks * 1000 / ticks_per_second);
  return std::chrono::system_clock::time_point(std::chrono::seconds(*boot)) + after_boot;
}

Status kill_process(ProcessId pid) {
  // kill takes 0 and negative numbers as process groups or as all processes, so they must not
  // reach it.
  if (pid <= 0) return make_error(os_error_text(ESRCH));
  // A process that no longer exists counts as success, since the goal is already met.
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0 && errno != ESRCH) {
    return make_error(os_error_text(errno));
  }
  return {};
}

}  // namespace tavix::platform
