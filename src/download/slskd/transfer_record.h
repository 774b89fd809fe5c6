#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace tavix::slskd {

struct PeerFile;

// The transfers that we asked the daemon started here for, one small file each in a folder of
// ours, written before the enqueue: a transfer cut off by closing the program leaves its
// partial file in the daemon's incomplete folder, and the next start of the daemon removes
// what the recorded transfers left there, and nothing else.

// Records `file`; the record's path. The same file of the same user has one record.
Result<std::filesystem::path> record_transfer(const std::filesystem::path& records_dir,
                                              const PeerFile& file);

// Drops a record whose transfer left nothing behind. Best effort.
void forget_transfer(const std::filesystem::path& record);

// Where the daemon writes the transfer while it runs: `incomplete_dir`/user/remote folders/name,
// the remote path split at "\" and "/". None when a part cannot be a file name ("", ".", "..",
// a NUL): such a path could point outside `incomplete_dir`.
std::optional<std::filesystem::path> incomplete_file(const std::filesystem::path& incomplete_dir,
                                                     std::string_view username,
                                                     std::string_view remote_file_name);

// For each record in `records_dir`: removes the partial file of its transfer from
// `incomplete_dir` (a regular file only) and the folders it leaves empty up to `incomplete_dir`,
// then the record. Only while no daemon of ours runs. Blocking; failures are ignored.
void remove_left_partial_files(const std::filesystem::path& records_dir,
                               const std::filesystem::path& incomplete_dir);

}  // namespace tavix::slskd
