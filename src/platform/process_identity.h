#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/result.h"

namespace tavix::platform {

// A process's number as the system gives it (a pid, or a Windows process id).
using ProcessId = std::int64_t;

// Our own process's number.
ProcessId current_process_id();

// When the process `pid` started, by the system's own record; none when no such process runs
// (a zombie counts as gone). Two reads for one process agree to within a second, so a pid
// together with this instant names one process even after the pid is reused.
std::optional<std::chrono::system_clock::time_point> process_started_at(ProcessId pid);

// Whether `pid` still names the process that started at `started_at` (within a second).
bool is_same_process(ProcessId pid, std::chrono::system_clock::time_point started_at);

// Ends the process `pid` at once, whoever started it; one that is already gone counts as
// success. The error is the system's text.
Status kill_process(ProcessId pid);

}  // namespace tavix::platform
