#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace tavix::platform {

// When the process `pid` started, by the system's own record; none when no such process runs
// (a zombie counts as gone). Two reads for one process agree to within a second, so a pid
// together with this instant names one process even after the pid is reused.
std::optional<std::chrono::system_clock::time_point> process_started_at(pid_t pid);

// Whether `pid` still names the process that started at `started_at` (within a second).
bool is_same_process(pid_t pid, std::chrono::system_clock::time_point started_at);

}  // namespace tavix::platform
