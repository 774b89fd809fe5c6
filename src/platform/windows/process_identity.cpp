#include "platform/process_identity.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/handle.h"

namespace tavix::platform {

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; the system clock counts from 1970-01-01.
std::chrono::system_clock::time_point from_file_time(const FILETIME& time) {
  constexpr long long kStepsFrom1601To1970 = 116444736000000000LL;
  const long long steps = (static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) -
                          kStepsFrom1601To1970;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<long long, std::ratio<1, 10'000'000>>(steps)));
}

bool is_valid_id(ProcessId pid) { return pid > 0 && pid <= 0xFFFFFFFFLL; }

}  // namespace

ProcessId current_process_id() { return static_cast<ProcessId>(::GetCurrentProcessId()); }

std::optional<std::chrono::system_clock::time_point> process_started_at(ProcessId pid) {
  if (!is_valid_id(pid)) return std::nullopt;
  windows::UniqueHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process.is_open()) return std::nullopt;
  // An ended process stays open to whoever holds a handle: like a zombie, it counts as gone.
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code) || exit_code != STILL_ACTIVE) {
    return std::nullopt;
  }
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return std::nullopt;
  return from_file_time(created);
}

Status kill_process(ProcessId pid) {
  if (!is_valid_id(pid))
    return make_error(os_error_text(static_cast<unsigned long>(ERROR_INVALID_PARAMETER)));
  windows::UniqueHandle process(
      ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  if (!process.is_open()) {
    const DWORD code = ::GetLastError();
    // No such process any more.
    if (code == ERROR_INVALID_PARAMETER) return {};
    return make_error(os_error_text(static_cast<unsigned long>(code)));
  }
  if (!::TerminateProcess(process.get(), 1)) {
    const DWORD code = ::GetLastError();
    // A process that has already ended refuses to be terminated.
    if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return {};
    return make_error(os_error_text(static_cast<unsigned long>(code)));
  }
  return {};
}

}  // namespace tavix::platform
