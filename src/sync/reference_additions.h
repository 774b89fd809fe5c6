#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "serato/track_paths.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// One move of a crate-edit batch as it will happen: its source once the earlier moves are
// done, its target, and whether it moves a folder (whose crates then take new names).
struct BatchMove {
  std::filesystem::path from;
  std::filesystem::path to;
  bool is_folder = false;
};

// The additions as they must be recorded once every move of the batch is done: a track path
// inside a moved folder or file follows it, and a crate of a moved folder takes its new name.
// A track given in its stored form, as the preview shows a track on a drive, comes back as its
// place on disk. Checked before anything moves; the first addition that could never be
// recorded fails with a text naming it.
Result<std::vector<CrateReferenceAddition>> rebase_reference_additions(
    const std::filesystem::path& music_root, const std::vector<BatchMove>& moves,
    const std::vector<CrateReferenceAddition>& additions, const serato::TrackPaths& track_paths);

// Whether a track path may be recorded as a reference: absolute, a regular file (links
// followed) with a supported audio extension.
bool is_referenceable_track(const std::string& track_path);

}  // namespace tavix::sync
