#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include "platform/process_identity.h"

namespace tavix::testing {

// Whether no process `pid` is left; on Linux a zombie still counts, so a child must be reaped.
inline bool process_gone(platform::ProcessId pid) {
#ifdef _WIN32
  return !platform::process_started_at(pid).has_value();
#else
  return ::kill(static_cast<pid_t>(pid), 0) != 0;
#endif
}

}  // namespace tavix::testing
