#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// Moves and renames folders and files inside the music folder, in order, and keeps
// "crate_references.json" in step: a moved file's references follow it, and a moved folder
// re-keys the references of its crates and rewrites those of the tracks inside it. Every
// operation is checked before anything moves: both paths absolute and strictly inside the
// music folder, also once links are resolved, and outside the Serato folder. A move never
// replaces anything. An operation whose `from` lies in a folder an earlier operation moved
// follows that folder. The reference additions are checked with the operations and recorded
// once the moves are done, rebased through them; a track on a mounted drive is recorded in its
// stored form, so the record holds wherever the drive is mounted next.
Status apply_pending_changes(const std::string& music_folder,
                             const std::filesystem::path& serato_folder,
                             const std::vector<CrateFileOperation>& operations,
                             const std::vector<CrateReferenceAddition>& additions);

// "Falha ao mover '{}' para '{}': {}. {} de {} mudanças já tinham sido aplicadas antes deste
// erro."
std::string format_move_failure(const std::filesystem::path& from, const std::filesystem::path& to,
                                const std::string& os_error, std::uint64_t applied,
                                std::uint64_t total);

}  // namespace tavix::sync
