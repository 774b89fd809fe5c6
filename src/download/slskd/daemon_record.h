#pragma once

#include <chrono>
#include <filesystem>

#include "base/result.h"
#include "platform/process_identity.h"

namespace tavix::slskd {

// The record of the daemon that this program last started on this machine: its pid and the
// instant it started, kept in the app data folder so that a later run can stop a daemon that
// outlived its program. A pid alone is never trusted: the system hands it on to others.

// Writes the record of `pid`, which must be running.
Status record_daemon(const std::filesystem::path& record, platform::ProcessId pid);

// When the record still names the process it was written for, kills that process and waits
// up to `limit` until it is gone. The record is removed in every case; one that cannot be
// read names nothing.
void stop_recorded_daemon(const std::filesystem::path& record,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

// Removes the record if it was written for `pid`.
void forget_daemon_record(const std::filesystem::path& record, platform::ProcessId pid);

}  // namespace tavix::slskd
