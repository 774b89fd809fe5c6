#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "serato/crate_references.h"

namespace tavix::serato {

// "Tavix/crate_references.json" in the Serato folder.
std::filesystem::path crate_references_path(const std::filesystem::path& serato_folder);
// "Tavix/managed_crates.json" in the Serato folder.
std::filesystem::path managed_crates_path(const std::filesystem::path& serato_folder);

// The references of the Serato folder; a file that cannot be found gives a new record and
// creates nothing. An unreadable or invalid file fails with the reader's text.
Result<CrateReferences> load_crate_references(const std::filesystem::path& serato_folder);
// Writes the references through a temporary file beside the target and a rename, creating
// the "Tavix" folder when missing.
Status save_crate_references(const std::filesystem::path& serato_folder,
                             const CrateReferences& references);

// The same, first copying the file it replaces, when its text changes, to "Tavix" in the run's
// backup folder, so that what a run dropped can be found again.
Status save_crate_references(const std::filesystem::path& serato_folder,
                             const CrateReferences& references, const std::string& backup_id);

// The manifest of the Serato folder, with the same rules as the references.
Result<Manifest> load_managed_crates(const std::filesystem::path& serato_folder);
// Writes the manifest the same way as the references.
Status save_managed_crates(const std::filesystem::path& serato_folder, const Manifest& manifest);
// The same, with the replaced file copied to the run's backup folder first.
Status save_managed_crates(const std::filesystem::path& serato_folder, const Manifest& manifest,
                           const std::string& backup_id);

}  // namespace tavix::serato
