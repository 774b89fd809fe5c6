#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavix::serato {

class WriteBatch;

// Writes a fresh default crate holding exactly these tracks (already in stored form) to a
// new temporary file beside the target, reads it back and compares, and stages it in the
// batch to replace the target at commit. On a failed comparison the temporary file is
// deleted and the target stays as it is.
Status stage_crate_file(const std::filesystem::path& crate_path,
                        const std::vector<std::string>& tracks, WriteBatch& batch);
// The same up to the staging: the checked temporary file, for the caller to stage. Safe to call
// from several threads with one batch.
Result<std::filesystem::path> write_crate_temporary(const std::filesystem::path& crate_path,
                                                    const std::vector<std::string>& tracks,
                                                    WriteBatch& batch);

// The same for one crate, committed at once: the target is either unchanged or a complete
// crate that read back correctly, flushed to disk.
Status write_crate_file(const std::filesystem::path& crate_path,
                        const std::vector<std::string>& tracks);

}  // namespace tavix::serato
